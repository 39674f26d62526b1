# Drives the program with real keys and clicks on a virtual X display of
# its own through a journey script (tools/*_journey.sh), which fails when
# any of its steps did.
#   TOOL: the program   SCRIPT: the script   OUT: a folder   NAME: the journey
file(REMOVE_RECURSE "${OUT}")
find_program(XVFB_RUN xvfb-run)
find_program(XDOTOOL xdotool)
if(NOT XVFB_RUN OR NOT XDOTOOL)
  message(STATUS "xvfb-run or xdotool not found: skipped")
  return()
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=QT_QPA_PLATFORM
          bash ${CMAKE_CURRENT_LIST_DIR}/../support/OwnXvfb.sh -s "-screen 0 1920x1080x24"
          bash "${SCRIPT}" "${TOOL}" "${OUT}"
  RESULT_VARIABLE result TIMEOUT 270)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the ${NAME} journey failed (exit ${result}); its pictures and logs: ${OUT}")
endif()
