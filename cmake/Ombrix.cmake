# Shared build helpers for every area of the tree.

# ombrix_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [DESKTOP] [COST <seconds>])
# One GoogleTest binary per area; each test case runs as its own CTest test,
# so cases run in parallel and each gets a fresh process (and device).
# DESKTOP: each case runs on an X server of its own (tests/support/xvfb_run.sh).
# COST: about how long a case takes (desktop cases: 10). ctest starts the
# costliest cases first, so that on a fresh build, which has no timings of
# its own yet, a slow case does not start last and hold up the whole run.
function(ombrix_add_test)
  cmake_parse_arguments(T "DESKTOP" "NAME;COST" "SOURCES;LIBS" ${ARGN})
  if(NOT T_COST AND T_DESKTOP)
    set(T_COST 10)
  elseif(NOT T_COST)
    set(T_COST 0)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} ombrix_test_support GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # Test code is compiled for the build's speed, not its own: unoptimised,
  # with line tables only (backtraces and sanitizer reports keep file and
  # line). That saves some 40% of a test file's compile; the code under test keeps
  # the build type's flags.
  target_compile_options(${T_NAME} PRIVATE -O0 -g1)
  if(T_DESKTOP)
    # The toolkit keeps process-wide caches (fonts) that leak reports name;
    # those reports, and only those, are suppressed.
    set(desktop_env "NO_AT_BRIDGE=1")
    if(OMBRIX_SANITIZE)
      list(APPEND desktop_env "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan_desktop.supp")
    endif()
    set_target_properties(${T_NAME} PROPERTIES
      CROSSCOMPILING_EMULATOR "env;${desktop_env};${PROJECT_SOURCE_DIR}/tests/support/xvfb_run.sh;1024x768x24")
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 COST ${T_COST})
  else()
    # Without a display every program takes its terminal form, whatever the desktop the tests run on.
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 COST ${T_COST} ENVIRONMENT "DISPLAY=")
  endif()
endfunction()

# ombrix_platform_area(<name> <sources...>)
# An API area of the platform. Its code is the object library <name>_objects,
# built into the one platform library ce_platform (see platform/CMakeLists.txt),
# which is what everyone links (Ce::platform); an area is not a library of its own.
function(ombrix_platform_area name)
  add_library(${name}_objects OBJECT ${ARGN})
  set_target_properties(${name}_objects PROPERTIES CXX_VISIBILITY_PRESET default C_VISIBILITY_PRESET default
                        VISIBILITY_INLINES_HIDDEN OFF)
  target_include_directories(${name}_objects PUBLIC ${PROJECT_SOURCE_DIR}/platform/include)
  target_link_libraries(${name}_objects PRIVATE ce_internal Threads::Threads)
  target_link_libraries(ce_platform PRIVATE ${name}_objects)
endfunction()

# ombrix_platform_library(<name> <sources...>)
# A library of the platform beside the areas (the player's `common`, the GTK
# form of the UI): shared, so that every module of one process (a program and
# the DLLs it loads) sees one instance of its state.
function(ombrix_platform_library name)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET default C_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/platform/include)
  target_link_libraries(${name} PRIVATE ce_internal Threads::Threads)
  target_link_libraries(${name} PUBLIC ce_platform)
endfunction()
