#pragma once
// The wizard's pictures in the program's resources.
#include <QLatin1String>
#include <QPixmap>

namespace DeviceWizzard {

inline QPixmap WizzardPicture(const char *name)
{
    return QPixmap(QLatin1String(":/Talvix/DeviceWizzard/Images/System/DeviceWizzard/") + QLatin1String(name));
}

} // namespace DeviceWizzard
