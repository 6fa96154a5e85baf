# Installs the build BUILD under WORK/prefix, then configures, builds and runs the project CONSUMER
# against that prefix, and runs a packed game DEMO through the consumer's embedded shell; fails at
# the first step that fails. A cross build passes its TOOLCHAIN file,
# which the consumer is built with, and the EMULATOR its programs run under.
file(REMOVE_RECURSE "${WORK}")
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed:\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()
run("${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${WORK}/prefix")
foreach(file bin/quill bin/quill-pack include/quill/platform/Log.h include/quill/pack/PackBuild.h
             include/quill/app/RunCommand.h lib/libquill_platform.a lib/libquill_app.a
             lib/cmake/Quill/QuillConfig.cmake)
  if(NOT EXISTS "${WORK}/prefix/${file}")
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()
# The archives carry the shell's prefix, and a consumer compiles none of the shell's code.
foreach(file lib/libplatform.a lib/libui.a lib/libcli.a include/quill/shell_exports/InstallShellExports.cpp)
  if(EXISTS "${WORK}/prefix/${file}")
    message(FATAL_ERROR "the install has ${file}")
  endif()
endforeach()
set(toolchain)
if(TOOLCHAIN)
  set(toolchain "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
endif()
run("${CMAKE_COMMAND}" -S "${CONSUMER}" -B "${WORK}/consumer" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${WORK}/prefix" ${toolchain})
run("${CMAKE_COMMAND}" --build "${WORK}/consumer")
run(${EMULATOR} "${WORK}/consumer/consumer")
if(NOT output MATCHES "consumer ${VERSION} \\(bundle format")
  message(FATAL_ERROR "unexpected output of the consumer:\n${output}")
endif()
# The consumer embeds the shell: its own `run` launches a packed game against an update service.
run(sh "${RUN_GAME}" "${WORK}/prefix" "${WORK}/consumer/consumer" "${DEMO}" "${WORK}/game" ${EMULATOR})
if(NOT output MATCHES "Hall\\.GameMain: content 1\\.0\\.1 is running")
  message(FATAL_ERROR "the consumer's run did not reach the game:\n${output}")
endif()
run(${EMULATOR} "${WORK}/prefix/bin/quill" --version)
file(REMOVE_RECURSE "${WORK}")
