# Runs a test program on a virtual X display of its own (xvfb-run), with Qt
# on its X11 platform. Without xvfb-run the test is skipped, except under CI
# (the CI variable set), where that is a failure.
#   TEST: the test program
#   SCALE: Qt's scale factor (QT_SCALE_FACTOR), if given
#   FILTER: the tests of it to run (--gtest_filter), if given
find_program(XVFB_RUN xvfb-run)
if(NOT XVFB_RUN)
  if(DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "")
    message(FATAL_ERROR "xvfb-run not found; CI needs it (scripts/setup installs xvfb)")
  endif()
  message("xvfb-run not found: skipped")
  return()
endif()
set(scale)
if(DEFINED SCALE)
  set(scale QT_SCALE_FACTOR=${SCALE})
endif()
set(filter)
if(DEFINED FILTER)
  set(filter --gtest_filter=${FILTER})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=xcb ${scale}
          bash ${CMAKE_CURRENT_LIST_DIR}/../../support/OwnXvfb.sh -s "-screen 0 1280x1024x24" "${TEST}" ${filter}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST} failed: ${result}")
endif()
