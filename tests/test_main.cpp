// GoogleTest main shared by the Qt tests. One application object lives for
// the whole process; widget tests run on the offscreen platform.
#include <gtest/gtest.h>

#include <QtGlobal>
#ifdef TALVIX_TEST_WIDGETS
#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "fakes/WindowsLeft.h"
using TestApplication = QApplication;

namespace {
// A notice or tool tip a test leaves goes when the test ends, as its timer
// would take it some seconds later: a notice left would take the room a
// later test's notice needs, and close while that test runs.
class CTransientWindowsGo : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo &) override { talvix::test::CloseTransientWindows(); }
};
} // namespace
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
#ifdef TALVIX_TEST_WIDGETS
    ::testing::UnitTest::GetInstance()->listeners().Append(new CTransientWindowsGo);
#endif
    const int result = RUN_ALL_TESTS();
#ifdef TALVIX_TEST_WIDGETS
    // Windows the tests left open (notices close on their own timers in the
    // program) go with the application, so the leak check sees only ours.
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets())
        windows.append(window);
    for (const QPointer<QWidget> &window : windows)
        if (!window.isNull() && window->parent() == nullptr)
            delete window.data();
#endif
    return result;
}
