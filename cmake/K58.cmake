# k58_library(name DEPS ... PRIVATE_DEPS ...): one static library per folder of src/, sources
# globbed so adding a file needs no edit here. DEPS are the libraries its headers build on
# (ours, and a third-party one only where a public header includes it); PRIVATE_DEPS the
# third-party libraries its sources alone use, kept out of its users' compiles.
function(k58_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(k58_${name} STATIC ${srcs})
  target_include_directories(k58_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(k58_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# Seconds each test may take; the sanitizer build gives more.
set(K58_TEST_TIMEOUT 120 CACHE STRING "Time limit of each test in seconds")

# k58_test(name DEPS ...): one GoogleTest executable per library, run through CTest.
# Every test gets a private support folder and the offscreen Qt platform (support/test_main.cpp).
function(k58_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE k58_testsupport ${ARG_DEPS} GTest::gtest GTest::gmock)
  gtest_discover_tests(test_${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${K58_TEST_TIMEOUT}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
