#pragma once
// Run-time loading of libraries. Files are opened with dlopen; the names
// of system modules that the callers look up are either built in and
// answer with the stand-in's own functions ("user32.dll"), or name the
// stand-in library that plays them, loaded from this library's own folder
// ("d3d9.dll" is libd3d9.so). Tests can hide a library or one entry point
// of it, as on a machine that lacks them.
#include "winshim/Types.h"

#include <string>

namespace winshim {

// dlopen of the path (local symbols, bound at once); null on failure or
// for a hidden library.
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
// Hides the library (by the name callers load, any case; a file name also
// hides that file loaded by a path) or one entry point of it; false shows
// it again.
void SetLibraryHidden(const std::string &name, bool hidden);
void SetEntryPointHidden(const std::string &library, const std::string &entry, bool hidden);
// Shows every hidden library and entry point again.
void ShowAllLibraries();
} // namespace testing

} // namespace winshim
