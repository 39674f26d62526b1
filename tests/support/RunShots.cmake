# Runs the screenshot tool TOOL on a virtual X display (Xvfb), or on Qt's
# offscreen platform where Xvfb is missing, at device pixel ratios 1 and 2,
# in the desktop's colours and in a dark theme, and checks its pictures.
# Under CI a missing Xvfb is a failure: the pictures must come from a real
# X server there.
#   TOOL: the tool   OUT: the folder to write into   NAMES: the pictures
#   KEEP: the folder under $PIXVANE_TEST_KEEP the pictures are kept in
#   SCREEN: the Xvfb screen (1920x1080x24 unless given)
#   NESTED: the runs go to OUT, OUT/x2, OUT/dark and OUT/dark/x2 rather than
#     to OUT/x1-light, OUT/x1-dark, OUT/x2-light and OUT/x2-dark
if(NOT SCREEN)
  set(SCREEN 1920x1080x24)
endif()
file(REMOVE_RECURSE "${OUT}")
find_program(XVFB_RUN xvfb-run)
if(NOT XVFB_RUN AND DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "")
  message(FATAL_ERROR "xvfb-run not found; CI needs it (scripts/setup installs xvfb)")
endif()
if(NOT XVFB_RUN)
  message(STATUS "xvfb-run not found: the offscreen platform stands in")
endif()
set(runs)
foreach(scale 1 2)
  foreach(theme light dark)
    if(NESTED)
      set(folder "${OUT}")
      if(theme STREQUAL "dark")
        string(APPEND folder "/dark")
      endif()
      if(scale EQUAL 2)
        string(APPEND folder "/x2")
      endif()
    else()
      set(folder "${OUT}/x${scale}-${theme}")
    endif()
    list(APPEND runs "${folder}")
    set(args)
    if(theme STREQUAL "dark")
      set(args --dark)
    endif()
    if(XVFB_RUN)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env --unset=QT_QPA_PLATFORM QT_SCALE_FACTOR=${scale}
                bash ${CMAKE_CURRENT_LIST_DIR}/OwnXvfb.sh -s "-screen 0 ${SCREEN}" "${TOOL}" ${args} "${folder}"
        RESULT_VARIABLE result)
    else()
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=${scale}
                "${TOOL}" ${args} "${folder}"
        RESULT_VARIABLE result)
    endif()
    if(NOT result EQUAL 0)
      get_filename_component(tool_name "${TOOL}" NAME)
      message(FATAL_ERROR "${tool_name} x${scale} ${theme} failed: ${result}")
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
