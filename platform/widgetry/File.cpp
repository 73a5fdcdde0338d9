/*
 * Reads files into one string; folder and name are joined as they are, so one must bring the
 * slash.
 */
#include "widgetry/File.h"

#include <QFile>

namespace Widgetry {

QString CFile::ReadAll(const QStringList &files, const QString &folder)
{
    QString text;
    for (const QString &name : files) {
        QFile file(folder + name);
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

} // namespace Widgetry
