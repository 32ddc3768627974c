# QuickJS-ng 0.16.1, the JavaScript engine of the journey script checker, as
# the imported target quickjs::qjs. Debian does not package it:
# scripts/build-quickjs builds its static library once into a versioned
# folder outside the checkout (QM_DEPS_CACHE, by default
# ${XDG_CACHE_HOME:-$HOME/.cache}/quillctl-deps). `make` runs that script
# through scripts/install-deps; a configure without it runs it here.
set(QM_QUICKJS_VERSION 0.16.1)

if(DEFINED ENV{QM_DEPS_CACHE} AND NOT "$ENV{QM_DEPS_CACHE}" STREQUAL "")
  set(qm_deps_dir "$ENV{QM_DEPS_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(qm_deps_dir "$ENV{XDG_CACHE_HOME}/quillctl-deps")
elseif(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
  set(qm_deps_dir "$ENV{HOME}/.cache/quillctl-deps")
else()
  message(FATAL_ERROR "QuickJS-ng: set HOME or QM_DEPS_CACHE to say where its library is kept")
endif()
set(QM_QUICKJS_DIR "${qm_deps_dir}/quickjs-ng-${QM_QUICKJS_VERSION}" CACHE PATH
    "Folder holding lib/libqjs.a and include/quickjs.h of QuickJS-ng")

if(NOT EXISTS "${QM_QUICKJS_DIR}/lib/libqjs.a" OR NOT EXISTS "${QM_QUICKJS_DIR}/include/quickjs.h")
  message(STATUS "QuickJS-ng ${QM_QUICKJS_VERSION} not found in ${QM_QUICKJS_DIR}: building it")
  get_filename_component(qm_quickjs_parent "${QM_QUICKJS_DIR}" DIRECTORY)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "QM_DEPS_CACHE=${qm_quickjs_parent}"
                          "${PROJECT_SOURCE_DIR}/scripts/build-quickjs"
                  RESULT_VARIABLE qm_quickjs_result OUTPUT_QUIET)
  if(NOT qm_quickjs_result EQUAL 0 OR NOT EXISTS "${QM_QUICKJS_DIR}/lib/libqjs.a")
    message(FATAL_ERROR "QuickJS-ng ${QM_QUICKJS_VERSION} is missing from ${QM_QUICKJS_DIR} "
                        "and scripts/build-quickjs could not build it")
  endif()
endif()

add_library(quickjs::qjs STATIC IMPORTED)
set_target_properties(quickjs::qjs PROPERTIES
  IMPORTED_LOCATION "${QM_QUICKJS_DIR}/lib/libqjs.a"
  INTERFACE_INCLUDE_DIRECTORIES "${QM_QUICKJS_DIR}/include")
target_link_libraries(quickjs::qjs INTERFACE m ${CMAKE_DL_LIBS} Threads::Threads)
