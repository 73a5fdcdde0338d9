#pragma once
// A process-wide QObject lives on the GUI thread whichever thread makes it
// first: its constructor hands it over.
#include <QCoreApplication>
#include <QObject>

namespace Talvix {

inline void MoveToGuiThread(QObject *object)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app != nullptr && object->thread() != app->thread())
        object->moveToThread(app->thread());
}

} // namespace Talvix
