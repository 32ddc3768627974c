# The WebAssembly runtime: wasmtime's C API as built by scripts/build-wasmtime
# (run by scripts/install-deps) into a cache outside the checkout. Defines the
# imported target wasmtime::wasmtime and QM_WASMTIME_BUILD, the name of the
# build folder (runtime version and the key of the crate's lock file), which
# goes into the compatibility hash of compiled modules.
set(_crate ${PROJECT_SOURCE_DIR}/third_party/wasmtime-c-api)
file(READ ${_crate}/Cargo.toml _toml)
file(READ ${_crate}/Cargo.lock _lock)
string(SHA256 _key "${_toml}${_lock}")
string(SUBSTRING ${_key} 0 16 _key)
string(REGEX MATCH "\nversion = \"([^\"]+)\"" _ "${_toml}")
set(_version ${CMAKE_MATCH_1})

if(DEFINED ENV{QM_DEPS_CACHE})
  set(_cache $ENV{QM_DEPS_CACHE})
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_cache $ENV{XDG_CACHE_HOME}/quillctl-deps)
else()
  set(_cache $ENV{HOME}/.cache/quillctl-deps)
endif()
set(QM_WASMTIME_BUILD wasmtime-${_version}-${_key})
set(QM_WASMTIME_DIR ${_cache}/${QM_WASMTIME_BUILD})

if(NOT EXISTS ${QM_WASMTIME_DIR}/done)
  message(FATAL_ERROR "wasmtime ${_version} is not built in ${QM_WASMTIME_DIR}: run scripts/build-wasmtime "
                      "(make deps runs it)")
endif()

# Rust's standard library unwinds with libgcc's unwinder: the shared one
# (g++ links it into every C++ program anyway), or the one that the shipped
# program carries itself (QM_STATIC_LIBS, cmake/libraries.cmake).
set(_unwinder gcc_s)
if(QM_STATIC_LIBS)
  set(_unwinder)
endif()
add_library(wasmtime::wasmtime STATIC IMPORTED)
set_target_properties(wasmtime::wasmtime PROPERTIES
  IMPORTED_LOCATION ${QM_WASMTIME_DIR}/lib/libwasmtime.a
  INTERFACE_INCLUDE_DIRECTORIES ${QM_WASMTIME_DIR}/include
  INTERFACE_LINK_LIBRARIES "${_unwinder};util;rt;pthread;m;dl;c")
# Relinks when the library is rebuilt into the same folder.
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QM_WASMTIME_DIR}/done)
