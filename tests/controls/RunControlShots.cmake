# Runs the screenshot tool on a virtual X display (Xvfb), or on Qt's
# offscreen platform where Xvfb is missing, in the desktop's colours and in
# a dark theme (the folder "dark"), at device pixel ratios 1 and 2 (the
# folders "x2"), and checks its pictures. Under CI (the CI
# variable set) a missing Xvfb is a failure: the pictures must come from a
# real X server there.
#   TOOL: the control_shots program   OUT: the folder to write into
file(REMOVE_RECURSE "${OUT}")
find_program(XVFB_RUN xvfb-run)
if(NOT XVFB_RUN AND DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "")
  message(FATAL_ERROR "xvfb-run not found; CI needs it (scripts/setup installs xvfb)")
endif()
set(folders)
foreach(theme light dark)
  foreach(ratio 1 2)
    set(folder "${OUT}")
    set(args)
    if(theme STREQUAL "dark")
      set(folder "${folder}/dark")
      list(APPEND args --dark)
    endif()
    if(ratio EQUAL 2)
      set(folder "${folder}/x2")
      list(APPEND args --ratio 2)
    endif()
    list(APPEND folders "${folder}")
    if(XVFB_RUN)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env --unset=QT_QPA_PLATFORM
                ${XVFB_RUN} -a -s "-screen 0 1024x768x24" "${TOOL}" ${args} "${folder}"
        RESULT_VARIABLE result)
    else()
      message(STATUS "xvfb-run not found: the offscreen platform stands in")
      execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen "${TOOL}" ${args}
                              "${folder}"
                      RESULT_VARIABLE result)
    endif()
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "control_shots ${theme} at ratio ${ratio} failed: ${result}")
    endif()
  endforeach()
endforeach()
foreach(name buttons more_and_hover labels tabs tab_rename combos edits tooltips dialog
             message_box menu_xp menu_classic file_dialog list_icons list_report)
  foreach(folder ${folders})
    if(NOT EXISTS "${folder}/${name}.png")
      message(FATAL_ERROR "no ${folder}/${name}.png")
    endif()
    file(SIZE "${folder}/${name}.png" size)
    if(size LESS 200)
      message(FATAL_ERROR "${folder}/${name}.png is empty")
    endif()
  endforeach()
endforeach()
if(DEFINED ENV{PIXVANE_TEST_KEEP} AND NOT "$ENV{PIXVANE_TEST_KEEP}" STREQUAL "")
  file(COPY "${OUT}/" DESTINATION "$ENV{PIXVANE_TEST_KEEP}/ControlScreenshots")
endif()
