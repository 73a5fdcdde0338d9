#pragma once
// The stored form of the client password. The current form is
// "pbkdf2-sha256$<iterations>$<salt>$<hash>": PBKDF2-HMAC-SHA256 over the
// password bytes, a random 16-byte salt and the 32-byte result, both in
// Base64. The older form is the unsalted Base64 SHA-256 digest in 100 rounds;
// it is still accepted so that a password set before keeps working.
#include <cstddef>
#include <string>

namespace Talvix {
namespace PasswordHash {

constexpr const char *kScheme = "pbkdf2-sha256";
constexpr int kDefaultIterations = 600000;
// A stored text asking for more is refused rather than worked through.
constexpr int kMaxIterations = 10000000;
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
// Rounds of the older form's digest.
constexpr int kOlderFormRounds = 100;

struct CStoredForm
{
    int iterations = 0;
    std::string salt; // kSaltBytes raw bytes
    std::string hash; // kHashBytes raw bytes
};

// Reads a text of the current form; false for any other text, whatever it
// holds (wrong scheme, count out of 1 to kMaxIterations or not in plain
// decimal, Base64 that is not the canonical text of exactly the expected
// bytes, parts missing or extra). A text read writes back unchanged.
bool ParseStoredForm(const std::string &text, CStoredForm &form);
// The text of a form.
std::string FormatStoredForm(const CStoredForm &form);

// Whether text is an older-form digest: 44 Base64 characters of 32 bytes.
bool IsOlderForm(const std::string &text);

// The current form of the password bytes with a fresh random salt. Empty
// when iterations is out of range or no random bytes could be had.
std::string MakeStoredForm(const std::string &password, int iterations);

// The older form of the password bytes.
std::string MakeOlderForm(const std::string &password);

enum class ECheck {
    Match,      // the current form, matching
    MatchOlder, // the older form, matching: to be replaced by the current form
    Mismatch,
    Malformed, // neither form: no password matches it
};

// Compares the password bytes with a stored text in constant time.
ECheck Check(const std::string &password, const std::string &stored);

} // namespace PasswordHash
} // namespace Talvix
