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
function(quill_export target)
  set_property(GLOBAL APPEND PROPERTY QUILL_EXPORTED_TARGETS ${target})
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
function(quill_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  # Every test binary carries the sanitizer suppressions of the outside libraries it may use.
  add_executable(${name} ${ARG_SOURCES} "${PROJECT_SOURCE_DIR}/tests/support/TsanSuppressions.cpp")
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The test framework's headers are parsed once per test binary instead of once per file.
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  quill_warnings(${name})
  # Under precompiled headers GCC 12 no longer treats the standard library's inlined string code
  # as a system header's and reports impossible bounds and overflows in it (the false positive
  # -Wno-restrict stands for). The tests run under the address sanitizer, which checks every real
  # access.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QUILL_TEST_TMP=${CMAKE_CURRENT_BINARY_DIR}/tmp")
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
