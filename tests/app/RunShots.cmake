# Runs the screenshot tool TOOL on a virtual X display (Xvfb), or on Qt's
# offscreen platform where Xvfb is missing, at device pixel ratios 1 and 2,
# in the desktop's colours and in a dark theme, and checks its pictures.
# Under CI a missing Xvfb is a failure.
#   TOOL: the tool   OUT: the folder to write into   NAMES: the pictures
#   KEEP: the folder under $PIXVANE_TEST_KEEP the pictures are kept in
file(REMOVE_RECURSE "${OUT}")
find_program(XVFB_RUN xvfb-run)
if(NOT XVFB_RUN AND DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "")
  message(FATAL_ERROR "xvfb-run not found; CI needs it (scripts/setup installs xvfb)")
endif()
set(runs)
foreach(scale 1 2)
  foreach(theme light dark)
    set(folder "${OUT}/x${scale}-${theme}")
    list(APPEND runs "${folder}")
    set(args "${folder}")
    if(theme STREQUAL "dark")
      set(args --dark "${folder}")
    endif()
    if(XVFB_RUN)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env --unset=QT_QPA_PLATFORM QT_SCALE_FACTOR=${scale}
                ${XVFB_RUN} -a -s "-screen 0 1920x1080x24" "${TOOL}" ${args}
        RESULT_VARIABLE result)
    else()
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=${scale}
                "${TOOL}" ${args}
        RESULT_VARIABLE result)
    endif()
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "shots x${scale} ${theme} failed: ${result}")
    endif()
  endforeach()
endforeach()
foreach(folder IN LISTS runs)
  foreach(name IN LISTS NAMES)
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
  file(COPY "${OUT}/" DESTINATION "$ENV{PIXVANE_TEST_KEEP}/${KEEP}")
endif()
