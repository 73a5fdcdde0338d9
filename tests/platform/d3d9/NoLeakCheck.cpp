// Only in the ASan build of d3d9_test. After this program's pixel-shader
// draws, LeakSanitizer's tracer (GCC 12's runtime on glibc 2.36) now and then
// reads a stale dynamic-TLS range of the main thread and crashes, so the
// program's leak check is off; ASan's other checks stay, and the renderers'
// tests still check what the stand-in allocates.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}
