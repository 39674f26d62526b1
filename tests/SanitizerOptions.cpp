// Run-time options of the sanitizers, compiled into the test programs and fuzz
// targets of sanitizer builds (cmake/Sanitize.cmake), so that ctest, scripts
// and a test run by hand behave the same. ASAN_OPTIONS and the like in the
// environment still override them.

#define PIXVANE_DEFAULT_OPTIONS extern "C" __attribute__((visibility("default"), used)) const char*

// A program that asks for gigabytes fails with a report instead of swapping;
// the plain fuzz driver has no address-space limit of its own under ASan,
// whose shadow memory needs terabytes of address space.
#ifdef PIXVANE_FUZZ_TARGET
#define PIXVANE_ASAN_LIMITS ":max_allocation_size_mb=3072:hard_rss_limit_mb=3072"
#else
#define PIXVANE_ASAN_LIMITS ""
#endif

PIXVANE_DEFAULT_OPTIONS __asan_default_options() {
    return "detect_stack_use_after_return=1:check_initialization_order=1"
           ":strict_init_order=1" PIXVANE_ASAN_LIMITS;
}

PIXVANE_DEFAULT_OPTIONS __lsan_default_options() {
    return "suppressions=" PIXVANE_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

PIXVANE_DEFAULT_OPTIONS __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

PIXVANE_DEFAULT_OPTIONS __tsan_default_options() {
    return "suppressions=" PIXVANE_TSAN_SUPPRESSIONS
           ":second_deadlock_stack=1:print_suppressions=0";
}
