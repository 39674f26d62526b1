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

# pixvane_links_to(<result> <library> <wanted>)
# TRUE when library is wanted or links it, directly or through the libraries
# of this project it links (imported ones are not followed).
function(pixvane_links_to result library wanted)
  set(${result} FALSE PARENT_SCOPE)
  if(NOT TARGET ${library})
    return()
  endif()
  if(library STREQUAL wanted)
    set(${result} TRUE PARENT_SCOPE)
    return()
  endif()
  get_property(known GLOBAL PROPERTY PIXVANE_LINKS_${library}_${wanted} SET)
  if(known)
    get_property(found GLOBAL PROPERTY PIXVANE_LINKS_${library}_${wanted})
    set(${result} ${found} PARENT_SCOPE)
    return()
  endif()
  set(found FALSE)
  get_target_property(imported ${library} IMPORTED)
  get_target_property(type ${library} TYPE)
  if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(deps ${library} LINK_LIBRARIES)
    foreach(dep IN LISTS deps)
      pixvane_links_to(through ${dep} ${wanted})
      if(through)
        set(found TRUE)
        break()
      endif()
    endforeach()
  endif()
  set_property(GLOBAL PROPERTY PIXVANE_LINKS_${library}_${wanted} ${found})
  set(${result} ${found} PARENT_SCOPE)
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
  # A suite over the rendering engine starts as the program does, with the
  # application's effect manager registered.
  foreach(lib IN LISTS ARG_LIBS)
    pixvane_links_to(renders ${lib} core_render)
    if(renders)
      target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/AppEffects.cpp)
      break()
    endif()
  endforeach()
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
