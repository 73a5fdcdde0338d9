#pragma once
// Run-time loading of libraries. Files are opened with dlopen; the names
// of system modules that the callers look up ("user32.dll") are built in
// and answer with the stand-in's own functions.
#include "winshim/Types.h"

#include <string>

namespace winshim {

// dlopen of the path (local symbols, bound at once); null on failure.
HMODULE LoadLibraryA(const char *path);
FARPROC GetProcAddress(HMODULE module, const char *name);
BOOL FreeLibrary(HMODULE module);

// Full path of the loaded file that holds the address (dladdr; the program
// itself through /proc/self/exe). Writes the path with its terminating zero
// and returns its length; 0 when the address belongs to no file or when the
// path and its zero do not fit in size bytes: a path is never cut.
DWORD GetModuleFileNameFromAddress(const void *address, char *buffer, DWORD size);

namespace testing {
// Makes GetModuleFileNameFromAddress answer this path for every address;
// an empty text restores the real answer.
void SetModuleFileNameOverride(const std::string &path);
} // namespace testing

} // namespace winshim
