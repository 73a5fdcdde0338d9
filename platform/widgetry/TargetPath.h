#pragma once
// The program folder, where the program's files lie.
#include <string>

#include <QString>

namespace Widgetry {

// The folder of the running program, ending with '/'.
QString GetTargetPath();
// GetTargetPath() followed by name.
QString GetTargetPathFile(const QString &name);

// The encoding that keeps a path the system gives as bytes (the program
// folder's) from reading whole as the program's text of it: "UTF-8" for a
// path that is not valid UTF-8 (a name made under another encoding; each
// byte that is not reads as U+FFFD), else the name of the system's encoding
// of file names where that one reads it as other letters than UTF-8 does (a
// locale that is not UTF-8, a path beyond ASCII); empty when the text is
// whole. The program turns such text back into another path, which names
// another folder or none.
QString EncodingThatCannotRead(const std::string &path);

// Test aid: GetTargetPath answers path from now on ('/' appended when
// missing); an empty path returns to the running program's folder.
void SetTargetPathForTest(const QString &path);

} // namespace Widgetry
