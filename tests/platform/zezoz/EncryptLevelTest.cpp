// The password grade: length bounds in characters, kinds counted once each.
#include <gtest/gtest.h>

#include <string>

#include "zezoz/EncryptLevel.h"

using Zezoz::EncryptLevel::GetEnCryptLevel;

TEST(EncryptLevelTest, GradesByLengthAndKinds)
{
    const struct
    {
        const char *password;
        int level;
    } cases[] = {
        {"", 0},
        {"abcdef1", 0},           // 7 characters
        {"abcdefg1", 1},          // 8, two kinds
        {"abcdefghijklmno1", 1},  // 16
        {"abcdefghijklmnop1", 0}, // 17
        {"abcdefgh", 0},          // one kind: lower
        {"12345678", 0},          // one kind: digits
        {"ABCDEFGH", 0},          // one kind: upper
        {"!!!!!!!!", 0},          // one kind: other
        {"ABCDEFG!", 1},
        {"abcDEF12", 2},
        {"abc DEF1", 3},          // a space is another kind
        {"aB1!aB1!aB1!aB1!", 3},
        {"aB1!aB1!aB1!aB1!a", 0},
        // Characters, not bytes: each of these is one character of 2 to 4 bytes.
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" "a", 0},     // 7 characters, 13 bytes
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" "aB", 2},    // 8: other, lower, upper
        {"\xE7\x9B\x91\xE7\x9B\x91\xE7\x9B\x91\xE7\x9B\x91" "abcdefghijkl", 1}, // 16
        {"\xE7\x9B\x91\xE7\x9B\x91\xE7\x9B\x91\xE7\x9B\x91" "abcdefghijklm", 0}, // 17
        {"\xF0\x9F\x93\xB7" "Abcdef1", 3},                                // 8, four kinds
        {"\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89", 0}, // upper-case E acute: other only
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetEnCryptLevel("admin", c.password), c.level) << c.password;
}

TEST(EncryptLevelTest, UserNameDoesNotChangeTheGrade)
{
    EXPECT_EQ(GetEnCryptLevel("", "admin123"), 1);
    EXPECT_EQ(GetEnCryptLevel("admin", "admin123"), 1);
    EXPECT_EQ(GetEnCryptLevel("admin123", "admin123"), 1);
}
