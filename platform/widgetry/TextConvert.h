#pragma once
// Conversion between UI texts and the narrow texts of the logic layer, the
// devices and the libraries, which are UTF-8.
#include <string>

#include <QString>

namespace Widgetry {

// The text as UTF-8.
std::string ConvertFromUnicode(const QString &text);

// The UTF-8 text as a UI text. A byte that does not belong to a well-formed
// sequence becomes "?" and the conversion goes on.
QString ConvertToUnicode(const std::string &text);
// The same up to the first zero byte; null gives an empty text.
QString ConvertToUnicode(const char *text);

} // namespace Widgetry
