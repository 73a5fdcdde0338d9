/*
 * Checks that the product name and the window title follow the version type held in the shared
 * client configuration. Each case sets a type, then asks both the static call and the one
 * inherited by a QObject class, and a guard resets the type at the end. Compile-time checks hold
 * the class to being an empty base.
 */
#include <gtest/gtest.h>

#include <climits>
#include <type_traits>

#include <QObject>

#include "TALVIXString.h"
#include "viewbroker/ClientConfigManager.h"
#include "widgetry/UiSingleton.h"

using Talvix::CTALVIXString;

namespace {
ViewBroker::CClientConfigManager *Config()
{
    return Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance();
}

class CWindowLike : public QObject, public CTALVIXString
{
};

// The configuration is one shared instance, so the destructor sets type 0 however the test body
// ends.
struct VersionTypeReset
{
    ~VersionTypeReset() { Config()->SetVersionType(0); }
};
} // namespace

TEST(TALVIXStringTest, OnlyVersionTypeOneGivesTheOemName)
{
    VersionTypeReset reset;
    // 257 has 1 in its low byte, so a type narrowed to eight bits would wrongly give the OEM name.
    const struct
    {
        int versionType;
        const char *name;
    } cases[] = {
        {0, "TalvixRuda"},     {1, "Wardline Ruda"}, {2, "TalvixRuda"},
        {-1, "TalvixRuda"},    {INT_MIN, "TalvixRuda"}, {257, "TalvixRuda"},
    };
    CWindowLike window;
    for (const auto &c : cases) {
        // Read anew at each call: no value is cached.
        Config()->SetVersionType(c.versionType);
        EXPECT_EQ(CTALVIXString::GetProductName(), QString::fromUtf8(c.name)) << c.versionType;
        EXPECT_EQ(window.GetWindowTitle(), QString::fromUtf8(c.name)) << c.versionType;
    }
}

// Mixed into windows as a second base, it adds no data and no virtual table.
static_assert(std::is_empty<CTALVIXString>::value, "no data");
static_assert(!std::is_polymorphic<CTALVIXString>::value, "no virtual table");
static_assert(sizeof(CWindowLike) == sizeof(QObject), "empty second base");
