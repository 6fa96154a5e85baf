# Copies the build description and the sources (not the tests) under WORK/lua/quill and configures
# the copy; fails when the configure step fails.
set(copy "${WORK}/lua/quill")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${copy}")
file(COPY "${SOURCE}/CMakeLists.txt" "${SOURCE}/cmake" "${SOURCE}/src" "${SOURCE}/tools"
     DESTINATION "${copy}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${copy}" -B "${copy}/build" -G "${GENERATOR}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE_RECURSE "${WORK}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring a checkout under ${copy} failed:\n${output}")
endif()
