#pragma once
// Conversion of UI texts to the narrow texts of the logic layer.
#include <string>

#include <QString>

namespace Widgetry {

// The text as UTF-8.
std::string ConvertFromUnicode(const QString &text);

} // namespace Widgetry
