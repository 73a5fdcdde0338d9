#pragma once
// Run aid: with TALVIX_QUIT_AFTER_START naming a folder, once the first
// window that waits for the operator is painted, the program writes
// "started.png" (a grab of the screen) and "started.txt" (the window's text)
// there, prints the text and quits the normal way.
#include <functional>

#include <QString>

class QWidget;

namespace Talvix {

class CRunAid
{
public:
    static constexpr const char *kQuitAfterStartVariable = "TALVIX_QUIT_AFTER_START";

    // Does nothing unless the variable names a folder.
    static void QuitAfterFirstPaint(QWidget *pWindow, const std::function<QString()> &text);
};

} // namespace Talvix
