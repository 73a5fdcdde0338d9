// Qt texts and bytes, and the program folder's place states, in failure
// messages, in a test program with GoogleTest's own main and no printer of
// its own: what every test program gets.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "viewbroker/ProgramPlace.h"

namespace {

// Each text goes through PrintToString and must come out as a std::string would. In the last case
// the bytes C3 BC are printed as hex escapes, and the literal is closed and reopened before "d",
// because "d" is itself a hex digit and would be read as part of the escape.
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
    // A list is printed as a container, so each element goes through the QString printer on its
    // own.
    EXPECT_EQ("{ \"a\", \"b\" }", ::testing::PrintToString(QStringList{"a", "b"}));
}

TEST(QtPrinters, AFailedComparisonShowsBothTexts)
{
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QStringLiteral("Camera 1"), QString("Camera %1").arg(2)),
                            "Which is: \"Camera 1\"\n  QString(\"Camera %1\").arg(2)\n    Which is: \"Camera 2\"");
}

TEST(QtPrinters, BytesPrintAsText)
{
    // The length 10 is 5 for "Setup", 1 for the zero byte and 4 for ".xml". Without it the array
    // would end at the zero byte.
    EXPECT_EQ("\"Setup\\0.xml\"", ::testing::PrintToString(QByteArray("Setup\0.xml", 10)));
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QByteArray("old door"), QByteArray("new door")),
                            "Which is: \"old door\"\n  QByteArray(\"new door\")\n    Which is: \"new door\"");
}

TEST(QtPrinters, PlacesPrintByName)
{
    using ViewBroker::CProgramPlace;
    using ViewBroker::PlaceState;
    EXPECT_EQ("kUnreachable", ::testing::PrintToString(PlaceState::kUnreachable));
    CProgramPlace place;
    place.state = PlaceState::kForeign;
    place.step = "maintain/import";
    EXPECT_EQ("{ kForeign, step \"maintain/import\" }", ::testing::PrintToString(place));
    place.state = PlaceState::kUnreachable;
    // The step set earlier stays, so this prints both optional parts. The print before it had
    // error 0 and left that part out.
    place.error = 13;
    EXPECT_EQ("{ kUnreachable, step \"maintain/import\", error 13 }", ::testing::PrintToString(place));
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(ViewBroker::PlaceState::kOwn, ViewBroker::PlaceState::kMissing),
                            "Which is: kMissing");
}

} // namespace
