// Default options of the sanitizers the test binaries run under. They live in
// the binaries themselves because CTest's discovered tests split an environment
// list on its separators, so only the first variable of a list would arrive.
// Each function is read only by its own sanitizer's runtime; other builds ignore it.

extern "C" const char* __asan_default_options();
extern "C" const char* __ubsan_default_options();
extern "C" const char* __tsan_default_options();

extern "C" const char* __asan_default_options() { return "detect_leaks=1"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }
extern "C" const char* __tsan_default_options() { return "halt_on_error=1:second_deadlock_stack=1"; }
