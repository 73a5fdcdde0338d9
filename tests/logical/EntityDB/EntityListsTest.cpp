/*
 * Checks the text forms of integer lists, word lists, camera id lists and grid positions, and the
 * cutting of UTF-8 text to a byte bound. The functions are called directly on literal inputs,
 * without a database. Encoders are compared with literal texts as well as with their decoders,
 * because a round trip alone would still pass if both sides changed the format together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EntityLists.h"
#include "SplitJoin.h"

using namespace talvix;

namespace {
std::string Repeat(const std::string &piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}
} // namespace

// Leading blanks and a sign are accepted and reading stops at the first non-digit, so " 7x" gives
// 7. A skipped piece leaves no gap: "3,,5," puts 5 at index 1, so an index in the result need not
// be that of the piece in the text.
TEST(SplitJoinTest, SplitToIntsSkipsEmptyPiecesAndReadsLeadingNumbers)
{
    struct Case
    {
        const char *text;
        std::vector<int> expected;
    } cases[] = {
        {"", {}},
        {"3,,5,", {3, 5}},
        {",3", {3}},
        {" 7x", {7}},
        {"12", {12}},
        {"-1,-1", {-1, -1}},
        {"+4, \t9 ,10", {4, 9, 10}},
        // Pieces that hold no number are skipped, as is one out of range.
        {"x7,8", {8}},
        {" ,8", {8}},
        {"99999999999,1", {1}},
        {"2147483647,-2147483648", {2147483647, -2147483647 - 1}},
    };
    for (const Case &c : cases) {
        std::vector<int> values = {42, 43}; // emptied first
        SplitToInts(std::string(c.text), ',', values);
        EXPECT_EQ(values, c.expected) << '"' << c.text << '"';
    }
}

TEST(SplitJoinTest, SplitToStringsReadsOneWordPerPiece)
{
    std::vector<std::string> words = {"old"};
    SplitToStrings(std::string(";  ab cd;;x;"), ';', words);
    EXPECT_EQ(words, (std::vector<std::string>{"ab", "x"}));
    SplitToStrings(std::string("alone"), ';', words);
    EXPECT_EQ(words, (std::vector<std::string>{"alone"}));
}

// An empty element still gets its separators, as in "a,b;;c". Splitting that text again would lose
// the element, since the splitters skip empty pieces.
TEST(SplitJoinTest, JoinPutsTheSeparatorBetweenElementsOnly)
{
    EXPECT_EQ(JoinInts(std::vector<int>{}, ','), "");
    EXPECT_EQ(JoinInts(std::vector<int>{5}, ','), "5");
    EXPECT_EQ(JoinInts(std::vector<int>{1, -1, 1234567}, ','), "1,-1,1234567");
    EXPECT_EQ(JoinStrings(std::vector<std::string>{"a,b", "", "c"}, ';'), "a,b;;c");
}

TEST(CameraIDsTest, AlwaysWritesSixtyFourValues)
{
    const std::string empty = EncodeCameraIDs(std::vector<int>(64, -1));
    EXPECT_EQ(empty, "-1" + Repeat(",-1", 63));
    // A shorter list is filled with empty windows, a longer one cut.
    EXPECT_EQ(EncodeCameraIDs({7, 8}), "7,8" + Repeat(",-1", 62));
    // Distinct values 1 to 70 show which end is cut: 1 to 64 must stay and 65 to 70 go.
    std::vector<int> many(70);
    for (int i = 0; i < 70; ++i)
        many[i] = i + 1;
    const std::vector<int> first64(many.begin(), many.begin() + 64);
    EXPECT_EQ(DecodeCameraIDs(EncodeCameraIDs(many)), first64);
}

TEST(CameraIDsTest, SixtyFourValuesRoundTripAndLongTextsAreBounded)
{
    std::vector<int> ids(64, -1);
    ids[0] = 1;
    ids[5] = 2147483647;
    ids[63] = 300;
    EXPECT_EQ(DecodeCameraIDs(EncodeCameraIDs(ids)), ids);

    // Only encoding fills up to 64. Decoding returns what the text holds, here two values, so a
    // reader must not index up to 63 unchecked.
    EXPECT_EQ(DecodeCameraIDs("3,,5,"), (std::vector<int>{3, 5}));
    EXPECT_EQ(DecodeCameraIDs(" 7x"), (std::vector<int>{7}));
    EXPECT_TRUE(DecodeCameraIDs("").empty());
    // A text not written by the program never gives more than 64 windows.
    EXPECT_EQ(DecodeCameraIDs(Repeat("9,", 100000)), std::vector<int>(64, 9));
}

TEST(GridPositionsTest, EncodesFourIntegersPerPosition)
{
    const std::vector<GridPosition> two = {{0, 0, 1, 1}, {0, 1, 1, 1}};
    EXPECT_EQ(EncodeGridPositions(two), "0,0,1,1;0,1,1,1");
    EXPECT_EQ(DecodeGridPositions("0,0,1,1;0,1,1,1"), two);
    EXPECT_EQ(EncodeGridPositions({}), "");
    EXPECT_TRUE(DecodeGridPositions("").empty());
    // The smallest int is written as a subtraction because 2147483648 does not fit an int before
    // the minus is applied.
    const std::vector<GridPosition> negative = {{-1, 2147483647, -2147483647 - 1, 3}};
    EXPECT_EQ(DecodeGridPositions(EncodeGridPositions(negative)), negative);
}

TEST(GridPositionsTest, ReadsTheFirstFourIntegersOfEachPiece)
{
    struct Case
    {
        const char *text;
        std::vector<GridPosition> expected;
    } cases[] = {
        {"1,2,3,4,5,6", {{1, 2, 3, 4}}},
        {"1,2,3;4,5,6,7", {{4, 5, 6, 7}}},  // too few integers: skipped
        {";;1,,2,3,4;", {{1, 2, 3, 4}}},
        {"a,b,c,d;1,2,3,4", {{1, 2, 3, 4}}},
        {"1,2,3,4 5;6,7,8,9", {{1, 2, 3, 4}, {6, 7, 8, 9}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DecodeGridPositions(c.text), c.expected) << '"' << c.text << '"';
    // At most one position per window is read.
    EXPECT_EQ(DecodeGridPositions(Repeat("1,1,1,1;", 1000)).size(), 64u);
}

// The bound counts bytes, not characters. With "a" plus the 3-byte character and bound 3, a plain
// cut would leave two bytes of that character, so the result goes back to "a". An embedded zero
// byte also ends the text, which is why that case passes its length of 5 explicitly.
TEST(CutUtf8Test, CutsAtTheLastWholeCharacter)
{
    const std::string e = "\xC3\xA9";             // 2 bytes
    const std::string han = "\xE7\x9B\x91";       // 3 bytes
    const std::string emoji = "\xF0\x9F\x93\xB7"; // 4 bytes
    struct Case
    {
        std::string text;
        size_t bound;
        std::string expected;
    } cases[] = {
        {"abcd", 4, "abcd"},
        {"abcde", 4, "abcd"},
        {"abc" + e, 4, "abc"},
        {"ab" + e, 4, "ab" + e},
        {"ab" + e + "c", 4, "ab" + e},
        {"a" + han, 3, "a"},
        {"a" + han + "b", 4, "a" + han},
        {"a" + emoji, 4, "a"},
        {emoji + emoji, 7, emoji},
        {e, 1, ""},
        {std::string("ab\0cd", 5), 4, "ab"},
        // Not UTF-8 (a run of continuation bytes): cut at the bound.
        {"\x80\x80\x80\x80\x80\x80", 5, "\x80\x80\x80\x80\x80"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CutUtf8(c.text, c.bound), c.expected) << c.text << " / " << c.bound;
}

TEST(CutUtf8Test, RecordFieldsHoldTheCutText)
{
    CameraRecord r;
    std::string name = std::string(127, 'n') + "\xC3\xA9";
    SetRecordText(r.Name, name);
    EXPECT_EQ(RecordText(r.Name), std::string(127, 'n'));
    EXPECT_EQ(r.Name[127], '\0');
    SetRecordText(r.Name, "short");
    EXPECT_EQ(RecordText(r.Name), "short");
    // The rest of the field must be zero, or the tail of the earlier 127-byte name would remain
    // behind "short".
    for (size_t i = 5; i < sizeof r.Name; ++i)
        ASSERT_EQ(r.Name[i], '\0') << i;
}
