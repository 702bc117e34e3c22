# Shared build helpers for every area of the tree.

# ombrix_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [DESKTOP])
# One GoogleTest binary per area; each test case runs as its own CTest test,
# so cases run in parallel and each gets a fresh process (and device).
# DESKTOP: each case runs on an X server of its own (tests/support/xvfb_run.sh).
function(ombrix_add_test)
  cmake_parse_arguments(T "DESKTOP" "NAME" "SOURCES;LIBS" ${ARGN})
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
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  else()
    # Without a display every program takes its terminal form, whatever the desktop the tests run on.
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ENVIRONMENT "DISPLAY=")
  endif()
endfunction()

# ombrix_platform_library(<name> <sources...>)
# A platform area: a shared library, so that every module of one process
# (a program and the DLLs it loads) sees one instance of its state.
function(ombrix_platform_library name)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET default C_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/platform/include)
  target_link_libraries(${name} PRIVATE ce_internal Threads::Threads)
  if(NOT name STREQUAL "ce_kernel")
    target_link_libraries(${name} PUBLIC ce_kernel)
  endif()
endfunction()
