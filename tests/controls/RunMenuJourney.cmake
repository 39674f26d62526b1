# Drives the program's menu with real keys and clicks on a virtual X display
# (tools/menu_journey.sh) and checks the commands it chose, in order.
#   TOOL: the control_shots program   SCRIPT: menu_journey.sh   OUT: a folder
file(REMOVE_RECURSE "${OUT}")
find_program(XVFB_RUN xvfb-run)
find_program(XDOTOOL xdotool)
if(NOT XVFB_RUN OR NOT XDOTOOL)
  message(STATUS "xvfb-run or xdotool not found: skipped")
  return()
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=QT_QPA_PLATFORM
          bash ${CMAKE_CURRENT_LIST_DIR}/../support/OwnXvfb.sh -s "-screen 0 1280x1024x24" bash "${SCRIPT}" "${TOOL}" "${OUT}"
  RESULT_VARIABLE result TIMEOUT 100)
file(STRINGS "${OUT}.log" commands REGEX "^command ")
string(REPLACE ";" ", " seen "${commands}")
set(wanted "command 57603, command 57643, command 32780, command 32938, command 57643, command 57665")
if(NOT result EQUAL 0 OR NOT seen STREQUAL wanted)
  message(FATAL_ERROR "the menu journey chose: ${seen} (exit ${result}); wanted: ${wanted}")
endif()
if(DEFINED ENV{PIXVANE_TEST_KEEP} AND NOT "$ENV{PIXVANE_TEST_KEEP}" STREQUAL "")
  file(COPY "${OUT}/" DESTINATION "$ENV{PIXVANE_TEST_KEEP}/MenuJourney")
endif()
