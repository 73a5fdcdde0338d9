#pragma once
// Failure messages show Qt texts and bytes as text, and the program folder's
// place states by name. Every source of the tests gets this header first
// (tests/CMakeLists.txt): GoogleTest finds a printer by argument-dependent
// lookup, so each printer sits in its type's namespace (the global one for
// Qt's types) and is seen before any check is instantiated. Sources built
// without Qt get nothing from it, and those that cannot include the place
// header get no place printers.
#if defined(__cplusplus) && __has_include(<QString>) && __has_include(<gtest/gtest-printers.h>)
#include <ostream>

#include <QByteArray>
#include <QString>
#include <gtest/gtest-printers.h>

// As GoogleTest prints a std::string: quoted, with escapes, and the UTF-8
// text beside it when it holds more than ASCII.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << ::testing::PrintToString(text.toStdString());
}

// The same for bytes, rather than a list of single characters.
inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << ::testing::PrintToString(bytes.toStdString());
}

#if __has_include("viewbroker/ProgramPlace.h")
#include "viewbroker/ProgramPlace.h"

namespace ViewBroker {

inline void PrintTo(PlaceState state, std::ostream *out)
{
    switch (state) {
    case PlaceState::kOwn:
        *out << "kOwn";
        return;
    case PlaceState::kMissing:
        *out << "kMissing";
        return;
    case PlaceState::kForeign:
        *out << "kForeign";
        return;
    case PlaceState::kUnreachable:
        *out << "kUnreachable";
        return;
    }
    *out << "PlaceState(" << static_cast<int>(state) << ")";
}

inline void PrintTo(const CProgramPlace &place, std::ostream *out)
{
    *out << "{ ";
    PrintTo(place.state, out);
    if (!place.step.empty())
        *out << ", step " << ::testing::PrintToString(place.step);
    if (place.error != 0)
        *out << ", error " << place.error;
    *out << " }";
}

} // namespace ViewBroker
#endif
#endif
