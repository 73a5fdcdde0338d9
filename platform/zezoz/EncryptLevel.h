#pragma once
// The strength grade of a password.
#include <string>

namespace Zezoz {
namespace EncryptLevel {

// Grades a UTF-8 password by its length in characters (code points) and by
// the kinds of characters it holds: ASCII digits, ASCII lower-case letters,
// ASCII upper-case letters, and every other character. 0 (refused) for fewer
// than 8 or more than 16 characters or fewer than two kinds; otherwise 1, 2
// or 3 for two, three or four kinds. The user name does not change the grade.
int GetEnCryptLevel(const std::string &userName, const std::string &password);

} // namespace EncryptLevel
} // namespace Zezoz
