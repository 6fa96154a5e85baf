# Helpers shared by every folder of the build.

# Warnings are errors in our own code; outside headers are included as system headers.
function(quill_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Werror -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)
  # GCC 12 reports impossible overlaps inside std::string at -O3 (a known false positive).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# quill_export(target): installed under the namespace Quill:: (see cmake/Install.cmake), and usable
# as Quill::<target> inside the build too.
# An installed archive is named quill_<target> (libquill_platform.a), so that it cannot collide with
# another project's libraries in a shared prefix.
function(quill_export target)
  set_property(GLOBAL APPEND PROPERTY QUILL_EXPORTED_TARGETS ${target})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY" AND NOT target MATCHES "^quill_")
    set_target_properties(${target} PROPERTIES OUTPUT_NAME quill_${target})
  endif()
  add_library(Quill::${target} ALIAS ${target})
endfunction()

# quill_library(name SOURCES ... DEPS ...): one static library per subsystem folder. Headers are
# included as "<folder>/Foo.h" from src/.
function(quill_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>"
                                            "$<INSTALL_INTERFACE:include/quill>")
  quill_export(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  quill_warnings(${name})
endfunction()

# quill_test(name SOURCES ... DEPS ...): one GoogleTest binary; every test case is a CTest test.
include(GoogleTest)

# What every test binary shares, compiled once: the test framework's headers, precompiled, and the
# sanitizer suppressions of the outside libraries a test may use. -Winvalid-pch turns a header a
# binary cannot reuse (its flags differ) into an error instead of a silent full parse.
function(quill_test_common_target)
  if(TARGET quill_test_common)
    return()
  endif()
  add_library(quill_test_common OBJECT "${PROJECT_SOURCE_DIR}/tests/support/TsanSuppressions.cpp")
  target_link_libraries(quill_test_common PUBLIC GTest::gtest GTest::gmock)
  target_precompile_headers(quill_test_common PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  quill_test_flags(quill_test_common)
endfunction()

# The flags every test file is compiled with; they must match the shared precompiled header's.
function(quill_test_flags target)
  quill_warnings(${target})
  # Under precompiled headers GCC 12 no longer treats the standard library's inlined string code
  # as a system header's and reports impossible bounds and overflows in it (the false positive
  # -Wno-restrict stands for). The tests run under the address sanitizer, which checks every real
  # access.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
  # Most test binaries see the windowing library's -D_REENTRANT; every test file and the shared
  # header get it, so that one precompiled header fits them all.
  target_compile_definitions(${target} PRIVATE _REENTRANT)
  target_compile_options(${target} PRIVATE -Winvalid-pch)
endfunction()

# OWN_PCH: the binary's dependencies bring definitions that change the system headers (feature-test
# macros), so it precompiles the test framework for itself.
function(quill_test name)
  cmake_parse_arguments(ARG "OWN_PCH" "" "SOURCES;DEPS" ${ARGN})
  quill_test_common_target()
  add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:quill_test_common>)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_OWN_PCH)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  else()
    target_precompile_headers(${name} REUSE_FROM quill_test_common)
  endif()
  quill_test_flags(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QUILL_TEST_TMP=${CMAKE_CURRENT_BINARY_DIR}/tmp")
endfunction()

# quill_program_path(var program): the command a test starts one of the build's programs by, as a
# user runs it: the program's own file or, where the build's programs run under an emulator (a
# cross build), a script that starts it through the emulator, so that execv, popen and signals
# reach it as they reach the program itself.
function(quill_program_path var program)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${var} "$<TARGET_FILE:${program}>" PARENT_SCOPE)
    return()
  endif()
  set(script "${PROJECT_BINARY_DIR}/emulated/${program}")
  get_property(written GLOBAL PROPERTY QUILL_EMULATED_${program})
  if(NOT written)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "' '" emulator)
    file(GENERATE OUTPUT "${script}"
      CONTENT "#!/bin/sh\nexec '${emulator}' '$<TARGET_FILE:${program}>' \"$@\"\n"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                       WORLD_EXECUTE)
    set_property(GLOBAL PROPERTY QUILL_EMULATED_${program} TRUE)
  endif()
  set(${var} "${script}" PARENT_SCOPE)
endfunction()

# quill_test_programs(test program...): the test binary starts these programs; each one is built
# before it and its command is the definition QUILL_<NAME>_EXE (quill-pack: QUILL_PACK_EXE).
function(quill_test_programs test)
  foreach(program IN LISTS ARGN)
    quill_program_path(path ${program})
    string(REGEX REPLACE "^quill-?" "" name "${program}")
    string(TOUPPER "${name}" name)
    if(name STREQUAL "")
      set(definition QUILL_EXE)
    else()
      set(definition QUILL_${name}_EXE)
    endif()
    target_compile_definitions(${test} PRIVATE ${definition}="${path}")
    add_dependencies(${test} ${program})
  endforeach()
endfunction()

# quill_bench(name SOURCES ... DEPS ...): one Google Benchmark binary; built by every build so
# it never rots, run by hand (see bench/README.md).
function(quill_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  quill_warnings(${name})
endfunction()

# quill_lua_faces(lib): the Lua faces of a subsystem (its *_lua.cpp files) as the library
# <lib>_lua, so that <lib> itself builds and tests without Lua. Each face file defines the
# registration function its subsystem's LuaExports.h declares.
function(quill_lua_faces lib)
  file(GLOB faces CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_lua.cpp")
  if(faces)
    add_library(${lib}_lua STATIC ${faces})
    quill_export(${lib}_lua)
    target_link_libraries(${lib}_lua PUBLIC ${lib} platform_lua)
    quill_warnings(${lib}_lua)
  endif()
endfunction()
