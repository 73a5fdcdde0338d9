#pragma once
#include <string>

namespace Zezoz {
namespace FileUtil {

// The program folder (the folder of the running program, or the one given
// to InitCurExeDirUtf8), ending with '/'; "./" when the running program
// cannot be found. File names on this system are bytes, so the narrow form is
// the same text as the UTF-8 form.
std::string GetCurExeDirUtf8();
std::string GetCurExeDir();

// Makes dir the program folder from now on ('/' appended when missing). An
// empty text returns to the folder of the running program.
void InitCurExeDirUtf8(const std::string &dir);
// Test aid: the same as InitCurExeDirUtf8.
void SetCurExeDirForTest(const std::string &dir);

// Removes the folder and everything in it. Symbolic links are removed, never
// followed. False when path is not a folder (a link to one included) or
// something could not be removed.
bool DeleteDir(const std::string &path);

} // namespace FileUtil
} // namespace Zezoz
