# The libraries the program links, as the targets the components use:
# qm::fmt, qm::toml, qm::yaml, qm::re2, qm::icu and qm::zlib.
#
# With QM_STATIC_LIBS (on, but for the sanitizer and fuzz builds) they are
# linked into the program: the archives Debian ships (yaml-cpp, RE2, ICU with
# its data, zlib), {fmt} compiled here (third_party/fmt), toml++ as a
# header-only library, and libstdc++ (qm_program below). Each shared library
# costs every run of the program its mapping, its relocations and the binding
# of its symbols, most of them for functions that a run never calls; linked
# in, only the parts the program uses are there, bound once by the linker.
# ICU's data adds about 30 MB to the program, of which a run reads only the
# pages it uses.
#
# Without it, every library is the shared one, as the -dev packages give them.
find_package(fmt REQUIRED)
find_package(tomlplusplus REQUIRED)
find_package(yaml-cpp REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc)
find_package(ZLIB REQUIRED)
# RE2 (Debian ships no CMake package for it): the regular expressions of PromQL matchers.
find_package(PkgConfig REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
# xxHash, header-only in every build (the file that uses it compiles its
# functions, XXH_INLINE_ALL): the checksum of compiled-module files.
find_path(QM_XXHASH_INCLUDE_DIR xxhash.h REQUIRED)
add_library(qm_dep_xxhash INTERFACE)
add_library(qm::xxhash ALIAS qm_dep_xxhash)
target_include_directories(qm_dep_xxhash SYSTEM INTERFACE ${QM_XXHASH_INCLUDE_DIR})

set(_static_default ON)
if(QM_SANITIZE OR QM_FUZZ)
  set(_static_default OFF)
endif()
option(QM_STATIC_LIBS "Link yaml-cpp, RE2, ICU, zlib, {fmt}, toml++ and libstdc++ into the program" ${_static_default})

# The static archive `name` (libNAME.a) of the system, or a configuration error.
function(_qm_static_archive var name)
  find_library(${var} NAMES lib${name}.a NO_CACHE REQUIRED)
  set(${var} ${${var}} PARENT_SCOPE)
endfunction()

foreach(dep fmt toml yaml re2 icu zlib)
  add_library(qm_dep_${dep} INTERFACE)
  add_library(qm::${dep} ALIAS qm_dep_${dep})
endforeach()

if(QM_STATIC_LIBS)
  # {fmt}'s compiled part, once (third_party/fmt/format.cpp), and its headers.
  add_library(qm_fmt_compiled STATIC ${PROJECT_SOURCE_DIR}/third_party/fmt/format.cpp)
  target_include_directories(qm_fmt_compiled SYSTEM PUBLIC
                             $<TARGET_PROPERTY:fmt::fmt,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(qm_dep_fmt INTERFACE qm_fmt_compiled)
  target_include_directories(qm_dep_toml SYSTEM INTERFACE
                             $<TARGET_PROPERTY:tomlplusplus::tomlplusplus,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(qm_dep_toml INTERFACE TOML_HEADER_ONLY=1)

  _qm_static_archive(_yaml yaml-cpp)
  target_include_directories(qm_dep_yaml SYSTEM INTERFACE $<TARGET_PROPERTY:yaml-cpp,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(qm_dep_yaml INTERFACE ${_yaml})

  _qm_static_archive(_re2 re2)
  target_include_directories(qm_dep_re2 SYSTEM INTERFACE ${RE2_INCLUDE_DIRS})
  target_link_libraries(qm_dep_re2 INTERFACE ${_re2} Threads::Threads)

  _qm_static_archive(_icuuc icuuc)
  _qm_static_archive(_icudata icudata)
  target_include_directories(qm_dep_icu SYSTEM INTERFACE ${ICU_INCLUDE_DIRS})
  target_link_libraries(qm_dep_icu INTERFACE ${_icuuc} ${_icudata} Threads::Threads ${CMAKE_DL_LIBS})

  _qm_static_archive(_zlib z)
  target_include_directories(qm_dep_zlib SYSTEM INTERFACE ${ZLIB_INCLUDE_DIRS})
  target_link_libraries(qm_dep_zlib INTERFACE ${_zlib})
else()
  target_link_libraries(qm_dep_fmt INTERFACE fmt::fmt)
  target_link_libraries(qm_dep_toml INTERFACE tomlplusplus::tomlplusplus)
  target_link_libraries(qm_dep_yaml INTERFACE yaml-cpp)
  target_link_libraries(qm_dep_re2 INTERFACE PkgConfig::RE2)
  target_link_libraries(qm_dep_icu INTERFACE ICU::uc)
  target_link_libraries(qm_dep_zlib INTERFACE ZLIB::ZLIB)
endif()

# qm_program(TARGET): links the program `target` as shipped: libstdc++ and
# libgcc's unwinder into it when the libraries above are (no library it
# needs at its start is then C++: the C library and libm are the only ones),
# with the sections that nothing reaches left out (most of them wasmtime's
# Rust code and data, which its archive carries whole: the program's code
# shrinks by a quarter and the data that a start relocates by almost a
# third), and its relative relocations packed (DT_RELR: a few kilobytes
# instead of 24 bytes for each of some 30,000) when the linker and the C
# library support that, as Debian 12's do.
include(CheckLinkerFlag)
# A linker that does not know the flag may only warn (lld 14 does): the check
# takes that warning for a no.
check_linker_flag(CXX "-Wl,--fatal-warnings,-z,pack-relative-relocs" QM_LINKER_PACKS_RELOCS)
function(qm_program target)
  if(QM_STATIC_LIBS)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections)
  endif()
  if(QM_LINKER_PACKS_RELOCS)
    target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
endfunction()
