# qm_component(NAME DEPS <targets...>)
#
# Builds the static library qm_NAME from every .cpp file of the calling
# directory tree except the *_test.cpp files, and, when tests are on, the test
# program qm_NAME_tests from those test files. Sources are globbed so that a
# new file needs no edit here.
function(qm_component name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(sources ${all_sources})
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  set(tests ${all_sources})
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")

  add_library(qm_${name} STATIC ${sources})
  target_include_directories(qm_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(qm_${name} PUBLIC ${ARG_DEPS})

  if(QM_TESTS AND tests)
    add_executable(qm_${name}_tests ${tests})
    target_link_libraries(qm_${name}_tests PRIVATE qm_${name} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(qm_${name}_tests PRIVATE
      QM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      QM_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/testdata"
      QM_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared"
      QM_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(qm_${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
