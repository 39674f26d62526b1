# Sanitizer and fuzzing builds. Each goes in a build folder of its own:
#
#   -DPIXVANE_SANITIZE=address  AddressSanitizer with UndefinedBehaviorSanitizer;
#                               the whole suite passes under it
#   -DPIXVANE_SANITIZE=thread   ThreadSanitizer; run the suites labelled "threads"
#                               (ctest -L threads), built by the target tests_threads
#   -DPIXVANE_FUZZ=ON           the fuzz targets as libFuzzer harnesses, everything
#                               built with coverage, address and undefined (clang only:
#                               CC=clang CXX=clang++)
#
# Test programs and fuzz targets get the sanitizers' run-time options compiled in
# (tests/SanitizerOptions.cpp): reports end the program with a failure, and the
# suppressions of outside libraries are read from tests/tsan.supp and tests/lsan.supp.

set(PIXVANE_SANITIZER_FLAGS "")
if(PIXVANE_SANITIZE STREQUAL "address")
  # Every report fails the test: undefined behaviour does not just print and go on.
  set(PIXVANE_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(PIXVANE_SANITIZE STREQUAL "thread")
  set(PIXVANE_SANITIZER_FLAGS -fsanitize=thread)
elseif(NOT PIXVANE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "PIXVANE_SANITIZE is address, thread or empty, not '${PIXVANE_SANITIZE}'")
endif()

if(PIXVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PIXVANE_FUZZ needs clang (libFuzzer): configure a fresh build folder "
                        "with CC=clang CXX=clang++")
  endif()
  if(NOT PIXVANE_TESTS)
    message(FATAL_ERROR "PIXVANE_FUZZ needs PIXVANE_TESTS (the harnesses use the test support)")
  endif()
  if(PIXVANE_SANITIZE STREQUAL "thread")
    message(FATAL_ERROR "PIXVANE_FUZZ builds with address and undefined, not with thread")
  endif()
  set(PIXVANE_SANITIZE "address")
  set(PIXVANE_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  # Coverage for the fuzzer in every library; only the harnesses link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(PIXVANE_SANITIZER_FLAGS)
  # Frame pointers give whole stacks in reports at little cost.
  add_compile_options(${PIXVANE_SANITIZER_FLAGS} -fno-omit-frame-pointer)
  add_link_options(${PIXVANE_SANITIZER_FLAGS})
endif()

# All test programs with the label "threads", so that a ThreadSanitizer build can
# build only those (see pixvane_test).
if(PIXVANE_TESTS)
  add_custom_target(tests_threads)
endif()

# pixvane_sanitizer_options(<target> [FUZZ])
# Compiles the sanitizers' run-time options into an executable of a sanitizer
# build; FUZZ adds the memory limits of fuzz targets.
function(pixvane_sanitizer_options target)
  cmake_parse_arguments(ARG "FUZZ" "" "" ${ARGN})
  if(PIXVANE_SANITIZE)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/SanitizerOptions.cpp)
    target_compile_definitions(${target} PRIVATE
      PIXVANE_TSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/tsan.supp"
      PIXVANE_LSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/lsan.supp"
      $<$<BOOL:${ARG_FUZZ}>:PIXVANE_FUZZ_TARGET>)
  endif()
endfunction()
