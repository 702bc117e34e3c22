# Installing Ombrix (`cmake --install`, `make install`) and its Debian
# package (`make package`). The installed tree:
#   <prefix>/bin           the host programs a person runs
#   <prefix>/lib/ombrix    the platform's libraries and modules, Ombrix.dll, the
#                          FLV plug-in and the control programs that
#                          ombrix-install copies onto a device
#   <prefix>/share         docs, man pages, the desktop entry and its icon
# Nothing in it names the build tree or the prefix: programs find their
# libraries through run paths relative to themselves ($ORIGIN), and what they
# load by path through ce_internal/install_layout.h, so a staged DESTDIR, any
# prefix and the package all work alike.
include(GNUInstallDirs)

set(OMBRIX_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/ombrix)
set(OMBRIX_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/ombrix)
# The way from the programs' folder to the library folder, the same under
# every prefix; the platform looks there for what comes with a program.
file(RELATIVE_PATH OMBRIX_LIBRARY_FROM_PROGRAMS /${CMAKE_INSTALL_BINDIR} /${OMBRIX_INSTALL_LIBDIR})
set_property(SOURCE ${PROJECT_SOURCE_DIR}/platform/kernel/install_layout.cpp
             TARGET_DIRECTORY ce_kernel_objects APPEND PROPERTY
             COMPILE_DEFINITIONS OMBRIX_LIBRARY_FROM_PROGRAMS="${OMBRIX_LIBRARY_FROM_PROGRAMS}")

set(ombrix_programs iexplore player_exe tool_reg tool_regsvrce tool_ombrix-install)
# The demo's server stands on the site simulator, which is built with the
# tests (OMBRIX_BUILD_TESTS); without them the demo is not installed.
set(ombrix_demo_scripts)
if(OMBRIX_BUILD_TESTS)
  list(APPEND ombrix_programs ombrix_demo_server)
  set(ombrix_demo_scripts ombrix-demo)
endif()
set(ombrix_controls control_diagtoggle control_popuptoggle control_helperon control_helperoff)
set(ombrix_libraries ce_platform ce_player_common ce_user_gtk)
set(ombrix_modules ce_player_media iexplore_window ombrix_dll clipdemux)

# Run paths once installed. The programs in bin find the library folder;
# what lies in it finds its neighbours. player.exe also runs as a copy in a
# device's \Program Files\TCPMP, and the control programs as copies in its
# \Windows: ombrix-install links the platform's libraries into \Windows.
set_target_properties(${ombrix_programs} PROPERTIES INSTALL_RPATH "$ORIGIN/${OMBRIX_LIBRARY_FROM_PROGRAMS}")
set_property(TARGET player_exe APPEND PROPERTY INSTALL_RPATH "$ORIGIN/../../Windows")
set_target_properties(${ombrix_controls} ${ombrix_libraries} ${ombrix_modules} PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS ${ombrix_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(script ${ombrix_demo_scripts})
  install(PROGRAMS ${PROJECT_BINARY_DIR}/demo/${script} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()
install(TARGETS ${ombrix_controls} RUNTIME DESTINATION ${OMBRIX_INSTALL_LIBDIR})
install(TARGETS ${ombrix_libraries} ${ombrix_modules} LIBRARY DESTINATION ${OMBRIX_INSTALL_LIBDIR})

install(FILES README.md DESTINATION ${OMBRIX_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${OMBRIX_INSTALL_DOCDIR})
install(FILES packaging/ombrix.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES packaging/ombrix.svg DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)

# A man page for every program in bin, made from its --help and --version.
# Sanitizer builds run them without leak checks: help2man wants a clean exit.
set(about_iexplore "the device's web browser, which hosts the Ombrix helper")
set(about_player.exe "the device's media player: plays, probes and snapshots FLV streams")
set(about_reg "reads and changes a device's registry")
set(about_regsvrce "registers or unregisters a COM server DLL on a device")
set(about_ombrix-install "installs Ombrix onto a device")
set(about_ombrix-demo-server "serves the offline demo's video sites on loopback")
set(about_ombrix-demo "runs the offline demo: one link of every kind of site, played")
find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(man_pages)
  foreach(target ${ombrix_programs} ${ombrix_demo_scripts})
    if(TARGET ${target})
      get_target_property(name ${target} OUTPUT_NAME)
      get_target_property(suffix ${target} SUFFIX)
      if(suffix)
        string(APPEND name ${suffix})
      endif()
      set(program $<TARGET_FILE:${target}>)
      set(depends ${target})
    else()
      set(name ${target})
      set(program ${PROJECT_BINARY_DIR}/demo/${target})
      set(depends ${PROJECT_SOURCE_DIR}/demo/${target})
    endif()
    # Compressed as Debian's pages are (gzip -9n: no name or time in the file).
    set(page ${PROJECT_BINARY_DIR}/man/${name}.1)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 DISPLAY= OMBRIX_DEVICE=/nonexistent
              ${HELP2MAN} --no-info --no-discard-stderr --section=1 --source=Ombrix "--name=${about_${name}}"
              --output=${page} ${program}
      COMMAND gzip -9nf ${page}
      DEPENDS ${depends}
      COMMENT "Man page of ${name}" VERBATIM)
    list(APPEND man_pages ${page}.gz)
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "help2man not found (scripts/setup installs it): no man pages are made or installed")
endif()

# The Debian package: ombrix_VERSION_ARCH.deb under /usr. Its dependencies on
# libraries are computed by dpkg-shlibdeps from what the programs link; the
# demo (ombrix-demo, ombrix-demo-server) also runs ffmpeg, ImageMagick's
# montage and draws with the DejaVu fonts.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ombrix)
set(CPACK_PACKAGE_VENDOR Ombrix)
set(CPACK_PACKAGE_CONTACT "Ombrix developers <ombrix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "plays the video behind a tapped video-page link")
set(CPACK_PACKAGE_DESCRIPTION "A browser helper that turns a tap on a link to a video page of about twenty \
services into a played video, with the browser and media player it runs in, an FLV demultiplexer plug-in, \
control programs and an offline demo (ombrix-demo).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/platform/lib)
# The libraries the platform loads with dlopen when first needed (lazy_*.cpp)
# are no link of any program: their packages are looked up here.
set(ombrix_package_depends ffmpeg imagemagick fonts-dejavu-core)
foreach(library libcurl.so.4 libgumbo.so.1 libsqlite3.so.0)
  execute_process(COMMAND dpkg-query -S ${library} OUTPUT_VARIABLE owners ERROR_QUIET)
  if(owners MATCHES "^([^:,]+)")
    list(APPEND ombrix_package_depends ${CMAKE_MATCH_1})
  endif()
endforeach()
list(JOIN ombrix_package_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
include(CPack)
