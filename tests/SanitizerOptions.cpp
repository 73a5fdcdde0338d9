// Sanitizer options of the test programs in an ASan or TSan build.
// ASAN_OPTIONS, LSAN_OPTIONS or UBSAN_OPTIONS in the environment replace the
// ASan build's; the TSan build's suppressions hold whatever TSAN_OPTIONS says.

extern "C" {

#ifdef TALVIX_LSAN_SUPPRESSIONS

// new_delete_type_mismatch: log4cxx 1.0 (Debian 12) frees its rolling
// appenders with a sized delete of the wrong size; harmless, but fatal under
// ASan. Only that check is off.
// fast_unwind_on_malloc: Qt is built without frame pointers, so the fast
// unwinder stops at the first Qt frame and a leak suppression could not see
// which library made the allocation. Programs that draw through Mesa, and
// those that need no such suppression, keep the fast unwinder (see
// tests/CMakeLists.txt).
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

#endif // TALVIX_LSAN_SUPPRESSIONS

#if defined(__SANITIZE_THREAD__)

// The FFmpeg libraries under libmpv (with the H.264 encoder that makes the
// tests' clips) are not built for ThreadSanitizer: it sees their memory
// allocations and frees (through its interceptors) but not the atomics that
// order them, and reports their threads' hand-overs as races. Reports with
// one of their frames are left out; libmpv's own threads, our calls into it
// and its calls back into us are still checked.
const char *__tsan_default_suppressions()
{
    return "race:libavcodec.so\n"
           "race:libavformat.so\n"
           "race:libavutil.so\n"
           "race:libavfilter.so\n"
           "race:libswscale.so\n"
           "race:libswresample.so\n"
           "race:libx264.so\n"
           "mutex:libx264.so\n";
}

#endif // __SANITIZE_THREAD__

} // extern "C"
