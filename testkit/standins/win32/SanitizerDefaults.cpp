// Linked into every native program: the sanitizer settings of the native
// build, so that a program run by hand behaves as under ctest.  Allocation
// failures answer null, as the Windows heap does, so that the library's
// out-of-memory paths run.  ASAN_OPTIONS and UBSAN_OPTIONS still override.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:"
           "check_initialization_order=1:allocator_may_return_null=1";
}

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
