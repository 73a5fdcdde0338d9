#pragma once
// The program folder, where the program's files lie.
#include <QString>

namespace Widgetry {

// The folder of the running program, ending with '/'.
QString GetTargetPath();
// GetTargetPath() followed by name.
QString GetTargetPathFile(const QString &name);

// Test aid: GetTargetPath answers path from now on ('/' appended when
// missing); an empty path returns to the running program's folder.
void SetTargetPathForTest(const QString &path);

} // namespace Widgetry
