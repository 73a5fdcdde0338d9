/*
 * Checks the UTF-8 conversion against written-out bytes, and the per-class singleton with plain
 * structs and with a manager that derives from its own singleton base. The manager counts its
 * constructions in a static counter. The contention test reads it after joining its threads and
 * again after a reset, so it relies on nothing having made the manager earlier.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "widgetry/TextConvert.h"
#include "widgetry/UiSingleton.h"

TEST(TextConvertTest, ConvertsToUtf8)
{
    EXPECT_EQ(Widgetry::ConvertFromUnicode(QString()), "");
    EXPECT_EQ(Widgetry::ConvertFromUnicode(QStringLiteral("Ruda")), "Ruda");
    // U+00E9, U+76D1 and U+1F4F7 (outside the basic plane, a surrogate pair).
    const QString text = QString::fromUcs4(U"\u00E9\u76D1\U0001F4F7");
    EXPECT_EQ(Widgetry::ConvertFromUnicode(text), "\xC3\xA9\xE7\x9B\x91\xF0\x9F\x93\xB7");
}

TEST(UiSingletonTest, OneInstancePerClass)
{
    struct A { int value = 0; };
    struct B { int value = 0; };
    Widgetry::CUiSingleton<A>::Instance()->value = 3;
    EXPECT_EQ(Widgetry::CUiSingleton<A>::Instance()->value, 3);
    EXPECT_EQ(Widgetry::CUiSingleton<B>::Instance()->value, 0);
}

namespace {
// A manager that derives from its own singleton base, as the UI managers do.
class CCountingManager : public Widgetry::CUiSingleton<CCountingManager>
{
public:
    CCountingManager() { ++made; }
    static std::atomic<int> made;
};
std::atomic<int> CCountingManager::made{0};
} // namespace

TEST(UiSingletonTest, DerivedManagerIsMadeOnceUnderContention)
{
    std::vector<std::thread> threads;
    // A slot per thread, so that the threads contend in Instance() and not over where they store
    // its answer.
    std::atomic<CCountingManager *> seen[8] = {};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[i] = CCountingManager::Instance(); });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(CCountingManager::made, 1);
    for (auto &p : seen)
        EXPECT_EQ(p.load(), CCountingManager::Instance());
    // After the reset the next Instance() constructs afresh, which takes made from 1 to 2.
    Widgetry::CUiSingleton<CCountingManager>::DestroyInstanceForTest();
    EXPECT_NE(CCountingManager::Instance(), nullptr);
    EXPECT_EQ(CCountingManager::made, 2);
}
