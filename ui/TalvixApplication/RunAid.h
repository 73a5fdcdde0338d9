#pragma once
// Run aid: with TALVIX_QUIT_AFTER_START naming a folder, once the first
// window that waits for the operator is painted, the program writes
// "started.png" (a grab of the screen) and "started.txt" (the window's text)
// there, prints the text and closes that window as the operator would: the
// main window by quitting the normal way, the login window as its close
// button does.
#include <functional>

#include <QString>

class QWidget;

namespace Talvix {

class CRunAid
{
public:
    static constexpr const char *kQuitAfterStartVariable = "TALVIX_QUIT_AFTER_START";

    // Does nothing unless the variable names a folder. close ends the
    // window; without one the application quits.
    static void QuitAfterFirstPaint(QWidget *pWindow, const std::function<QString()> &text,
                                    const std::function<void()> &close = std::function<void()>());
};

} // namespace Talvix
