# quill_fuzz_target(NAME SOURCES ... DEPS ...): one libFuzzer target over the shell's own libraries.
# Only the QUILL_SANITIZE=fuzzer build has these (see fuzz/README.md): there every library is
# compiled with the fuzzer's coverage instrumentation, so a target links the library that holds its
# decoder instead of compiling the decoder's sources again.
function(quill_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} "${PROJECT_SOURCE_DIR}/fuzz/QuietLog.cpp")
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/fuzz")
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  quill_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY QUILL_FUZZ_TARGETS ${name})
endfunction()
