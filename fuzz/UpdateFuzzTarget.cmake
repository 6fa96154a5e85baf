# quill_update_fuzz_target(NAME SOURCE): a libFuzzer target for what the update service sends (the
# host manifest through the trust check, the server list, the size list). Only clang builds have
# libFuzzer; scripts/fuzz.sh builds and runs them:
#   scripts/fuzz.sh host_manifest 600      (or server_list, size_list)
# The code under test is compiled into the target so that it carries the coverage
# instrumentation; the rest of the shell comes from its libraries.
function(quill_update_fuzz_target name source)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  file(GLOB platform_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/platform/bundle/*.cpp"
    "${PROJECT_SOURCE_DIR}/src/platform/image/*.cpp")
  add_executable(${name} ${source} ${platform_sources}
    "${PROJECT_SOURCE_DIR}/src/startup/ContentTrust.cpp"
    "${PROJECT_SOURCE_DIR}/src/startup/UpdateLists.cpp")
  target_compile_definitions(${name} PRIVATE FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g -O1)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE startup)
  quill_warnings(${name})
endfunction()
