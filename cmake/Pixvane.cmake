# Helpers shared by every folder's CMakeLists.txt.

# pixvane_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One static library per source folder; headers are included as "<folder>/<File>.h"
# from the project root.
function(pixvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# pixvane_test(<name> SOURCES ... [LIBS ...] [TIMEOUT s] [LABELS ...])
# A GoogleTest suite; each test runs as its own CTest case with private
# XDG folders (made by the test main, see tests/support). Suites of threaded
# code carry the label "threads", which the ThreadSanitizer run selects.
function(pixvane_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(PIXVANE_SANITIZE)
    # Sanitized code runs several times slower.
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} pixvane_test_support GTest::gmock GTest::gtest)
  pixvane_sanitizer_options(${name})
  if("threads" IN_LIST ARG_LABELS)
    add_dependencies(tests_threads ${name})
  endif()
  # An empty LABELS value would swallow the property after it.
  set(properties TIMEOUT ${ARG_TIMEOUT} FIXTURES_REQUIRED media_cache
                 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()

# pixvane_test_plugin(<name> SOURCES ... [DEFINES ...])
# A plug-in library for the host's tests, built as real plug-ins are: a module
# that sees only the shared interface headers and exports only its functions,
# in the folder "plugins" of the test's build folder.
function(pixvane_test_plugin name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEFINES" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/plugins)
  if(NOT PIXVANE_SANITIZE)
    # Nothing of the engine may be left for the loader to find.
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
