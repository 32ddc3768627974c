# qm_component(NAME DEPS <targets...>)
#
# Builds the static library qm_NAME from every .cpp file of the calling
# directory tree except the *_test.cpp files and the testing/ folder, and, when
# tests are on, the test program qm_NAME_tests from those test files. Files
# under testing/ (fixtures shared by the tests of several components) form the
# library qm_NAME_testing, which the component's own tests link. Sources are
# globbed so that a new file needs no edit here.
function(qm_component name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(sources ${all_sources})
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/testing/")
  set(testing ${all_sources})
  list(FILTER testing INCLUDE REGEX "/testing/")
  list(FILTER testing EXCLUDE REGEX "_test\\.cpp$")
  set(tests ${all_sources})
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")

  add_library(qm_${name} STATIC ${sources})
  target_compile_options(qm_${name} PRIVATE ${QM_FUZZ_COVERAGE})
  target_include_directories(qm_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(qm_${name} PUBLIC ${ARG_DEPS})

  if(QM_TESTS AND testing)
    add_library(qm_${name}_testing STATIC ${testing})
    target_link_libraries(qm_${name}_testing PUBLIC qm_${name} GTest::gtest GTest::gmock)
    target_compile_definitions(qm_${name}_testing PUBLIC
      QM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      QM_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/testdata"
      QM_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared"
      QM_BINARY_DIR="${PROJECT_BINARY_DIR}")
  endif()

  if(QM_TESTS AND tests)
    add_executable(qm_${name}_tests ${tests})
    # The test files are compiled eight to a unit: most of a test file's
    # compile time goes to the headers it shares with the others (GoogleTest,
    # the JSON value, the fixtures), which a unit parses and instantiates once.
    # So the names a test file keeps to itself (anonymous namespace) must not
    # repeat those of another test file of the component.
    set_target_properties(qm_${name}_tests PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    if(TARGET qm_${name}_testing)
      target_link_libraries(qm_${name}_tests PRIVATE qm_${name}_testing)
    endif()
    target_link_libraries(qm_${name}_tests PRIVATE qm_${name} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(qm_${name}_tests PRIVATE
      QM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      QM_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/testdata"
      QM_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared"
      QM_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(qm_${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# qm_libraries(OUT): the component libraries defined so far, lowest layer first
# (for programs such as benchmarks and fuzz targets that may use any of them).
function(qm_libraries out)
  set(libraries)
  foreach(component ${QM_COMPONENTS})
    if(TARGET qm_${component})
      list(APPEND libraries qm_${component})
    endif()
  endforeach()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()
