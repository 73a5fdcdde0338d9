#pragma once
// Failure messages show Qt texts as text. Every source of the tests gets this
// header first (tests/CMakeLists.txt): GoogleTest finds a printer by
// argument-dependent lookup, and QString lives in the global namespace, so
// the printer is a global PrintTo seen before any check is instantiated.
// Sources built without Qt get nothing from it.
#if defined(__cplusplus) && __has_include(<QString>) && __has_include(<gtest/gtest-printers.h>)
#include <ostream>

#include <QString>
#include <gtest/gtest-printers.h>

// As GoogleTest prints a std::string: quoted, with escapes, and the UTF-8
// text beside it when it holds more than ASCII.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << ::testing::PrintToString(text.toStdString());
}
#endif
