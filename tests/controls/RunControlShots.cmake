# Runs the screenshot tool on a virtual X display (Xvfb), or on Qt's
# offscreen platform where Xvfb is missing, in the desktop's colours and in
# a dark theme (the folder "dark"), and checks its pictures. Under CI (the CI
# variable set) a missing Xvfb is a failure: the pictures must come from a
# real X server there.
#   TOOL: the control_shots program   OUT: the folder to write into
file(REMOVE_RECURSE "${OUT}")
find_program(XVFB_RUN xvfb-run)
if(NOT XVFB_RUN AND DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "")
  message(FATAL_ERROR "xvfb-run not found; CI needs it (scripts/setup installs xvfb)")
endif()
# At device pixel ratio 1 into OUT, and at 2 into OUT/x2.
foreach(scale 1 2)
  if(scale EQUAL 1)
    set(base "${OUT}")
  else()
    set(base "${OUT}/x${scale}")
  endif()
  foreach(theme light dark)
    if(theme STREQUAL "dark")
      set(args --dark "${base}/dark")
    else()
      set(args "${base}")
    endif()
    if(XVFB_RUN)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env --unset=QT_QPA_PLATFORM QT_SCALE_FACTOR=${scale}
                ${XVFB_RUN} -a -s "-screen 0 1920x1080x24" "${TOOL}" ${args}
        RESULT_VARIABLE result)
    else()
      message(STATUS "xvfb-run not found: the offscreen platform stands in")
      execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                              QT_SCALE_FACTOR=${scale} "${TOOL}" ${args}
                      RESULT_VARIABLE result)
    endif()
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "control_shots ${theme} at ${scale} failed: ${result}")
    endif()
  endforeach()
endforeach()
foreach(name buttons more_and_hover labels tabs combos dialog message_box
             file_dialog)
  foreach(folder "${OUT}" "${OUT}/dark" "${OUT}/x2" "${OUT}/x2/dark")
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
