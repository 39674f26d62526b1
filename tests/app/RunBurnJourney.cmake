# Drives the program from photographs to discs with real keys and clicks on
# a virtual X display of its own (tools/burn_journey.sh); the script checks
# the discs with outside tools and fails when any step did.
#   TOOL: the program   SCRIPT: burn_journey.sh   OUT: a folder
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
  message(FATAL_ERROR "the burn journey failed (exit ${result}); its pictures and logs: ${OUT}")
endif()
