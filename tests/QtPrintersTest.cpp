// Qt texts in failure messages, in a test program with GoogleTest's own main
// and no printer of its own: what every test program gets.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace {

TEST(QtPrinters, TextsPrintAsGoogleTestPrintsItsOwnStrings)
{
    const struct
    {
        QString text;
        const char *printed;
    } cases[] = {
        {QStringLiteral("Camera 1"), "\"Camera 1\""},
        {QString(), "\"\""},
        {QStringLiteral("two\nlines \"quoted\""), "\"two\\nlines \\\"quoted\\\"\""},
        {QStringLiteral(u"Kamera S\u00fcd"), "\"Kamera S\\xC3\\xBC\" \"d\"\n    As Text: \"Kamera S\u00fcd\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.printed, ::testing::PrintToString(c.text));
    EXPECT_EQ("{ \"a\", \"b\" }", ::testing::PrintToString(QStringList{"a", "b"}));
}

TEST(QtPrinters, AFailedComparisonShowsBothTexts)
{
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QStringLiteral("Camera 1"), QString("Camera %1").arg(2)),
                            "Which is: \"Camera 1\"\n  QString(\"Camera %1\").arg(2)\n    Which is: \"Camera 2\"");
}

} // namespace
