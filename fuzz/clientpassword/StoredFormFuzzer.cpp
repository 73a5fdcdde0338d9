// The stored client password comes back from the database file: any text
// must be refused or read to a form that writes back as the same text, and
// a check against a text of no current form must not fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "PasswordHash.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace Talvix::PasswordHash;
    const std::string text(reinterpret_cast<const char *>(data), size);
    CStoredForm form;
    if (ParseStoredForm(text, form)) {
        if (form.iterations < 1 || form.iterations > kMaxIterations ||
            form.salt.size() != kSaltBytes || form.hash.size() != kHashBytes ||
            FormatStoredForm(form) != text)
            std::abort();
        // A check derives with the stored count: not run here, it may be slow.
        return 0;
    }
    if (IsOlderForm(text) && text.size() != 44)
        std::abort();
    // Older form or malformed: a fixed password never matches by chance.
    const ECheck check = Check("Abcdef12", text);
    if (check == ECheck::Match ||
        (check == ECheck::MatchOlder && text != MakeOlderForm("Abcdef12")))
        std::abort();
    return 0;
}
