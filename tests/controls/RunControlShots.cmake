# Runs the screenshot tool once on a virtual X display (Xvfb), or on Qt's
# offscreen platform where Xvfb is missing, and checks its pictures. Under CI
# (the CI variable set) a missing Xvfb is a failure: the pictures must come
# from a real X server there.
#   TOOL: the control_shots program   OUT: the folder to write into
file(REMOVE_RECURSE "${OUT}")
find_program(XVFB_RUN xvfb-run)
if(NOT XVFB_RUN AND DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "")
  message(FATAL_ERROR "xvfb-run not found; CI needs it (scripts/setup installs xvfb)")
endif()
if(XVFB_RUN)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=QT_QPA_PLATFORM
            ${XVFB_RUN} -a -s "-screen 0 1024x768x24" "${TOOL}" "${OUT}"
    RESULT_VARIABLE result)
else()
  message(STATUS "xvfb-run not found: the offscreen platform stands in")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen "${TOOL}" "${OUT}"
                  RESULT_VARIABLE result)
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "control_shots failed: ${result}")
endif()
foreach(name buttons more_and_hover labels tabs combos dialog message_box)
  if(NOT EXISTS "${OUT}/${name}.png")
    message(FATAL_ERROR "no ${name}.png")
  endif()
  file(SIZE "${OUT}/${name}.png" size)
  if(size LESS 200)
    message(FATAL_ERROR "${name}.png is empty")
  endif()
endforeach()
if(DEFINED ENV{PIXVANE_TEST_KEEP} AND NOT "$ENV{PIXVANE_TEST_KEEP}" STREQUAL "")
  file(COPY "${OUT}/" DESTINATION "$ENV{PIXVANE_TEST_KEEP}/ControlScreenshots")
endif()
