# GoogleTest: Debian's prebuilt library natively, built from Debian's sources
# for the cross target. Windows test executables run under Wine.
include(GoogleTest)
if(CMAKE_CROSSCOMPILING)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(SATCHEL_GTEST gtest gtest_main)
else()
  find_package(GTest REQUIRED)
  set(SATCHEL_GTEST GTest::gtest GTest::gtest_main)
endif()

function(satchel_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  satchel_target_settings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${SATCHEL_GTEST})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=allocator_may_return_null=1")
endfunction()

# A build-tree path as a test executable sees it: under Wine the Linux root
# is drive Z:, and the system's file layer wants drive paths.
function(satchel_test_path var path)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    string(REPLACE "/" "\\\\" path "Z:${path}")
  endif()
  set(${var} "${path}" PARENT_SCOPE)
endfunction()
