#pragma once
// Test controls of the stream client stand-in (libtapline.so). The library
// is loaded at run time, so tests look these up by name in the loaded file.
//
// What it speaks with a stream server (both ends ours): one connection per
// started session to the host and port of the URL's "rtsp://" part. The
// session first sends one line
//   "START mode=<m> sink=<ip>:<port> a=<A> b=<B> c=<C> d=<D> e=<E> f=<F> url=<url>\n"
// and later one line per control: "PAUSE", "RESUME", "SCALE <x>",
// "SEEKREL <n> <n>", "SEEKABS <time> <time>" (times "%04d%02d%02dT%02d%02d%02dZ")
// and "STOP" when it stops. The server sends blocks: a 4-byte type and a
// 4-byte length (both big-endian), then the block's bytes; each block goes to
// the session's data callback on the session's own thread. When the server
// ends the stream the message callback gets TAPLINE_MSG_STREAM_END.
#include <cstdint>

extern "C" {

// Longest block a session accepts; a longer one ends the stream.
constexpr uint32_t kTaplineMaxBlock = 8u << 20;

// Drops every scripted failure.
void TaplineTest_Reset();
// The next `times` calls of function ("Tapline_StartStream", ...) answer
// code (CreateSession answers 0); times < 0: every call until Reset.
void TaplineTest_InjectError(const char *function, long code, int times);
// Sessions made and not yet destroyed.
int TaplineTest_SessionCount();
// Sessions whose data thread is still running.
int TaplineTest_RunningCount();

} // extern "C"
