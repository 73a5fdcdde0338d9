#pragma once
// The cloud open-SDK application's values, kept in the program folder as
// "<item number>=<value>" lines, and the configuration items they fill.

#include <cstddef>
#include <map>
#include <string>

#include <QByteArray>
#include <QString>

namespace Talvix {

// Larger files are refused whole.
constexpr size_t kMaxCloudValuesBytes = 16 * 1024;

// True for the configuration items that hold cloud values (stored encrypted).
bool IsCloudItem(const QString &name);

// Reads the lines of the file's text into item name -> value. Comment lines
// ("#"), lines without an item number before "=", and numbers of items that
// are not cloud items are skipped; false (and nothing read) when the text is
// larger than kMaxCloudValuesBytes.
bool ParseCloudValues(const QByteArray &data, std::map<QString, std::string> &values);

} // namespace Talvix
