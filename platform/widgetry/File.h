#pragma once
#include <QString>
#include <QStringList>

namespace Widgetry {

class CFile
{
public:
    // The texts (UTF-8) of the named files of folder, one after the other;
    // a file that cannot be read adds nothing.
    static QString ReadAll(const QStringList &files, const QString &folder);
};

} // namespace Widgetry
