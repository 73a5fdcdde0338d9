// Sanitizer options of the test programs in an ASan build. ASAN_OPTIONS,
// LSAN_OPTIONS or UBSAN_OPTIONS in the environment replace these.

extern "C" {

// new_delete_type_mismatch: log4cxx 1.0 (Debian 12) frees its rolling
// appenders with a sized delete of the wrong size; harmless, but fatal under
// ASan. Only that check is off.
// fast_unwind_on_malloc: Qt is built without frame pointers, so the fast
// unwinder stops at the first Qt frame and a leak suppression could not see
// which library made the allocation. Programs that draw through Mesa keep
// the fast unwinder (see tests/CMakeLists.txt).
const char *__asan_default_options()
{
#ifdef TALVIX_FAST_UNWIND
    return "new_delete_type_mismatch=0:fast_unwind_on_malloc=1";
#else
    return "new_delete_type_mismatch=0:fast_unwind_on_malloc=0";
#endif
}

// Leaks of outside libraries that the tests cannot free; see the file.
const char *__lsan_default_options()
{
    return "suppressions=" TALVIX_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

const char *__ubsan_default_options()
{
    return "print_stacktrace=1";
}

} // extern "C"
