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

// Makes the folder through the portable runtime when it is not there: true
// when it stands as a folder afterwards, else false with the system's error.
bool MakeFolder(const std::string &folder, int &error);
// Makes each folder that text names before a '/' or '\\' that is not there
// yet, in order, through the portable runtime: every folder of a file's
// path, or of a folder's path that ends with a separator. True when each
// stands as a folder afterwards. Otherwise false, with the first that could
// not be made (or is no folder) in notMade and the system's error in error;
// the later ones are still tried.
bool MakeFoldersOf(const std::string &text, std::string &notMade, int &error);

// Removes the folder and everything in it. Symbolic links are removed, never
// followed. False when path is not a folder (a link to one included) or
// something could not be removed.
bool DeleteDir(const std::string &path);

} // namespace FileUtil
} // namespace Zezoz
