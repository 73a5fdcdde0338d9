/*
 * Turns "number=value" lines into a map keyed by configuration item name, letting through just the
 * items of one fixed list; the list is matched by the names GetKeyName gives, not by number.
 */
#include "CloudValuesFile.h"

#include <QList>

#include "viewbroker/ClientConfigManager.h"

namespace Talvix {

namespace {
const int kCloudItems[] = {51, 52, 53, 54, 55, 56, 59, 60, 61, 62, 63, 64};
} // namespace

bool IsCloudItem(const QString &name)
{
    for (int item : kCloudItems)
        if (name == ViewBroker::CClientConfigManager::GetKeyName(item))
            return true;
    return false;
}

bool ParseCloudValues(const QByteArray &data, std::map<QString, std::string> &values)
{
    if (static_cast<size_t>(data.size()) > kMaxCloudValuesBytes)
        return false;
    for (const QByteArray &raw : data.split('\n')) {
        const QByteArray line = raw.endsWith('\r') ? raw.left(raw.size() - 1) : raw;
        const int equals = line.indexOf('=');
        // Zero is refused as well as -1: a line that starts with "=" has no number.
        if (line.startsWith('#') || equals <= 0)
            continue;
        bool ok = false;
        const int item = line.left(equals).trimmed().toInt(&ok, 10);
        if (!ok)
            continue;
        const QString name = ViewBroker::CClientConfigManager::GetKeyName(item);
        // The first "=" splits the line, so "51=a=b" gives "a=b"; a repeated item keeps its last
        // value.
        if (IsCloudItem(name))
            values[name] = line.mid(equals + 1).toStdString();
    }
    return true;
}

} // namespace Talvix
