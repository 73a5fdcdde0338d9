/*
 * Converts bytes to and from Base64 and GB2312 to and from UTF-8, and decrypts device passwords
 * with a key and IV kept in one process-wide settings object. The codecs hold no state beyond two
 * lookup tables: one for Base64 characters, and one, built at first use, that inverts
 * kGb2312Table. The settings sit behind a mutex; loading resets them, then stores the key and last
 * the IV. DecryptDevicePassword copies both out under the lock, decodes the text with
 * Base64DecodeStrict and runs AES over the bytes. While no IV is set it refuses every text.
 */
#include "sgw_codec.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "sgw_log.h"
#include "sgw_xml_doc.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value 0..63 of a 7-bit character, 255 outside the alphabet.
struct ReverseTable
{
    unsigned char v[128];
    ReverseTable()
    {
        // 255 cannot be mistaken for a value, since those end at 63. "=" and the zero byte keep
        // this mark, and the decoders rely on it to notice them.
        std::memset(v, 255, sizeof(v));
        for (int i = 0; i < 64; ++i)
            v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    }
};
const ReverseTable kReverse;

// Bytes from 128 up are turned away before the lookup, because the table has only 128 cells.
inline unsigned char Value(unsigned char c)
{
    return c < 128 ? kReverse.v[c] : 255;
}

} // namespace

// Takes three bytes as one 24-bit number and cuts it into four 6-bit indexes: "Man" is 0x4D616E,
// which gives 19, 22, 5 and 46, the text "TWFu".
int Base64Encode(const unsigned char *data, int len, char *out, int outSize)
{
    if (len <= 0 || !data)
        return 0;
    // Rounded up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters. Done in 64 bits
    // because both the sum and the product can pass the range of int.
    const int64_t need = (static_cast<int64_t>(len) + 2) / 3 * 4;
    if (!out || need > outSize)
        return -1;
    int n = 0;
    int i = 0;
    for (; i + 2 < len; i += 3) {
        uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
        out[n++] = kAlphabet[(v >> 18) & 63];
        out[n++] = kAlphabet[(v >> 12) & 63];
        out[n++] = kAlphabet[(v >> 6) & 63];
        out[n++] = kAlphabet[v & 63];
    }
    // A single byte left over fills two characters, the second ending in four zero bits: "M"
    // becomes "TQ==". Two bytes fill three characters: "Ma" becomes "TWE=".
    if (len - i == 1) {
        uint32_t v = uint32_t(data[i]) << 16;
        out[n++] = kAlphabet[(v >> 18) & 63];
        out[n++] = kAlphabet[(v >> 12) & 63];
        out[n++] = '=';
        out[n++] = '=';
    } else if (len - i == 2) {
        uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8);
        out[n++] = kAlphabet[(v >> 18) & 63];
        out[n++] = kAlphabet[(v >> 12) & 63];
        out[n++] = kAlphabet[(v >> 6) & 63];
        out[n++] = '=';
    }
    return n;
}

// Writes each byte as soon as enough values have come in, so a text that ends inside a group still
// yields its complete bytes. For "TWFu" the first two values make acc 19 * 64 + 22 = 1238, and
// 1238 >> 4 is 77, the letter "M"; the third and fourth value complete one byte each.
int Base64Decode(const char *text, int len, unsigned char *out, int outSize)
{
    if (!text || len <= 0 || !out || outSize <= 0)
        return 0;
    int n = 0;
    int inGroup = 0;
    uint32_t acc = 0;
    for (int i = 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // With fewer than two values in the group a "=" does not end the loop; the lookup gives
        // 255 for it and it is skipped like a line break.
        if (c == '=' && inGroup >= 2)
            break;
        const unsigned char v = Value(c);
        if (v == 255)
            continue;
        acc = (acc << 6) | v;
        ++inGroup;
        if (inGroup >= 2) {
            if (n >= outSize)
                break;
            // The byte completed by this value.
            if (inGroup == 2)
                out[n++] = static_cast<unsigned char>((acc >> 4) & 0xFF);
            else if (inGroup == 3)
                out[n++] = static_cast<unsigned char>((acc >> 2) & 0xFF);
            else
                out[n++] = static_cast<unsigned char>(acc & 0xFF);
        }
        if (inGroup == 4) {
            inGroup = 0;
            acc = 0;
        }
    }
    return n;
}

// Takes four characters per round and tests each before reading the next. The closing zero looks
// up as 255, so a text that ends inside a group is refused without a read past its end.
int Base64DecodeStrict(const char *text, unsigned char *out, int outSize)
{
    if (!text)
        return -1;
    int n = 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (*p) {
        const unsigned char v1 = Value(p[0]);
        // In first place a character outside the alphabet ends the text, and the bytes so far are
        // the result. In the later places it means -1, except for "=" in third and fourth.
        if (v1 == 255)
            break;
        const unsigned char v2 = Value(p[1]);
        if (v2 == 255)
            return -1;
        int pads = 0;
        unsigned char v3 = 0;
        unsigned char v4 = 0;
        if (p[2] == '=') {
            pads = 1;
        } else {
            v3 = Value(p[2]);
            if (v3 == 255)
                return -1;
        }
        if (p[3] == '=') {
            pads += 1;
        } else {
            if (pads)
                return -1; // a pad in third place needs one in fourth
            v4 = Value(p[3]);
            if (v4 == 255)
                return -1;
        }
        // Each pad takes one byte off the group: "TQ==" has two, so acc is 0x4D0000 and only its
        // top byte 0x4D is written. The room is tested before the group's first byte goes out; a
        // null out fails here, thus not for an empty text.
        const int bytes = 3 - pads;
        if (!out || n + bytes > outSize)
            return -1;
        const uint32_t acc = (uint32_t(v1) << 18) | (uint32_t(v2) << 12) | (uint32_t(v3) << 6) | v4;
        out[n++] = static_cast<unsigned char>(acc >> 16);
        if (bytes > 1)
            out[n++] = static_cast<unsigned char>((acc >> 8) & 0xFF);
        if (bytes > 2)
            out[n++] = static_cast<unsigned char>(acc & 0xFF);
        // A padded group is the last one; whatever follows it is not looked at.
        if (pads)
            break;
        p += 4;
    }
    return n;
}

// ---------------------------------------------------------------- GB2312

namespace {

// The table has no rows for lead bytes 0xAA to 0xAF, so the second range is moved down to follow
// the first: 0xB0 gives row 9 and 0xF7 row 80. Other lead bytes give -1, which must not be used as
// an index.
int Gb2312Row(unsigned char lead)
{
    if (lead >= 0xA1 && lead <= 0xA9)
        return lead - 0xA1;
    if (lead >= 0xB0 && lead <= 0xF7)
        return lead - 0xB0 + 9;
    return -1;
}

// Code point -> GB2312 bytes, the first cell in table order for each code.
struct ReverseGb2312
{
    std::vector<std::pair<uint16_t, uint16_t>> entries; // code, bytes (lead << 8 | trail)
    ReverseGb2312()
    {
        entries.reserve(81 * 94);
        for (int row = 0; row < 81; ++row) {
            // The inverse of Gb2312Row; the two must change together.
            const unsigned lead = row < 9 ? 0xA1 + row : 0xB0 + row - 9;
            for (int cell = 0; cell < 94; ++cell) {
                const uint16_t code = kGb2312Table[row][cell];
                // Unassigned cells are left out, so the replacement character never turns into
                // GB2312 bytes.
                if (code != 0xFFFD)
                    entries.emplace_back(code, static_cast<uint16_t>((lead << 8) | (0xA1 + cell)));
            }
        }
        // Stable: for a code held by two cells the earlier cell stays first.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const std::pair<uint16_t, uint16_t> &a, const std::pair<uint16_t, uint16_t> &b) {
                             return a.first < b.first;
                         });
    }
    // Returns lead << 8 | trail, or -1 when the code has no cell. The binary search needs the
    // entries sorted by code, as the constructor leaves them; it lands on the first of equal
    // codes, which is the earlier cell.
    int Find(uint32_t code) const
    {
        // Tested before the cast to 16 bits, which would turn 0x1F600 into 0xF600 and look up
        // another character.
        if (code > 0xFFFF || code == 0xFFFD)
            return -1;
        auto it = std::lower_bound(entries.begin(), entries.end(), static_cast<uint16_t>(code),
                                   [](const std::pair<uint16_t, uint16_t> &e, uint16_t c) { return e.first < c; });
        if (it == entries.end() || it->first != code)
            return -1;
        return it->second;
    }
};

// The table is built when the first valid non-ASCII character is converted; threads that arrive
// meanwhile wait for the constructor to finish.
const ReverseGb2312 &Reverse()
{
    static const ReverseGb2312 table;
    return table;
}

// Handles codes up to 0xFFFF, at most three bytes, which is enough for the 16-bit table cells its
// caller passes. 0x4E2D becomes E4 B8 AD. No zero byte is added.
int Utf8Encode(uint32_t cp, char *buf)
{
    if (cp < 0x80) {
        buf[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        buf[0] = static_cast<char>(0xC0 | (cp >> 6));
        buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    buf[0] = static_cast<char>(0xE0 | (cp >> 12));
    buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
}

} // namespace

// The input position moves only after a character has been written, so the returned count covers
// just what is in the output and a caller can go on from there. A lead byte without its trail byte
// is left uncounted and can be joined with the next piece of input.
int Gb2312ToUtf8(char *out, int outSize, const char *in, int len)
{
    if (!out || outSize <= 0)
        return 0;
    int o = 0;
    int i = 0;
    if (in && len > 0) {
        const unsigned char *s = reinterpret_cast<const unsigned char *>(in);
        while (i < len) {
            const unsigned char b = s[i];
            char buf[4];
            int n;
            int used;
            if (b < 0x80) {
                buf[0] = static_cast<char>(b);
                n = 1;
                used = 1;
            } else if (b <= 0xA0 || b == 0xFF) {
                n = Utf8Encode(0xFFFD, buf); // a stray byte
                used = 1;
            } else {
                if (i + 1 >= len)
                    break; // the pair is cut off
                const unsigned char t = s[i + 1];
                // Only the lead byte is used up here: A1 41 gives U+FFFD and then "A", so a
                // damaged pair does not swallow the ASCII character behind it.
                if (t < 0xA1 || t == 0xFF) {
                    n = Utf8Encode(0xFFFD, buf); // not a trail byte: keep it for the next round
                    used = 1;
                } else {
                    const int row = Gb2312Row(b);
                    const uint16_t code = row < 0 ? 0xFFFD : kGb2312Table[row][t - 0xA1];
                    n = Utf8Encode(code, buf);
                    used = 2;
                }
            }
            // The extra 1 keeps room for the closing zero, and the test on the whole character
            // keeps a UTF-8 sequence from being split.
            if (o + n + 1 > outSize)
                break;
            std::memcpy(out + o, buf, static_cast<size_t>(n));
            o += n;
            i += used;
        }
    }
    out[o] = '\0';
    return i;
}

// Decodes one character at a time and looks its code up in the reverse table; whatever cannot be
// decoded or found becomes a single "?".
int Utf8ToGb2312(char *out, int outSize, const char *in, int len)
{
    if (!out || outSize <= 0)
        return 0;
    int o = 0;
    if (in && len > 0) {
        const unsigned char *s = reinterpret_cast<const unsigned char *>(in);
        int i = 0;
        while (i < len) {
            const unsigned char b = s[i];
            char buf[2];
            int n;
            if (b < 0x80) {
                buf[0] = static_cast<char>(b);
                n = 1;
                ++i;
            } else {
                // Decode one character; an invalid sequence is taken up to
                // (not including) the first byte that breaks it.
                int need;
                uint32_t cp;
                uint32_t min;
                // C0 and C1 could start only overlong forms and F5 upward only codes above
                // 0x10FFFF, so these fall to the last branch together with stray continuation
                // bytes and cost one byte each.
                if (b >= 0xC2 && b <= 0xDF) {
                    need = 1, cp = b & 0x1F, min = 0x80;
                } else if (b >= 0xE0 && b <= 0xEF) {
                    need = 2, cp = b & 0x0F, min = 0x800;
                } else if (b >= 0xF0 && b <= 0xF4) {
                    need = 3, cp = b & 0x07, min = 0x10000;
                } else {
                    need = -1, cp = 0, min = 0;
                }
                int j = i + 1;
                bool valid = need > 0;
                for (int k = 0; valid && k < need; ++k, ++j) {
                    // A sequence cut off by the end of the input counts as broken too. j stays on
                    // the byte that does not fit, so an ASCII character there is converted in the
                    // next round.
                    if (j >= len || (s[j] & 0xC0) != 0x80) {
                        valid = false;
                        break;
                    }
                    cp = (cp << 6) | (s[j] & 0x3F);
                    // Reject overlong and out-of-range forms as early as the
                    // second byte allows.
                    if (k == 0 && ((b == 0xE0 && s[j] < 0xA0) || (b == 0xED && s[j] > 0x9F) ||
                                   (b == 0xF0 && s[j] < 0x90) || (b == 0xF4 && s[j] > 0x8F))) {
                        valid = false;
                        ++j;
                        break;
                    }
                }
                if (need < 0)
                    j = i + 1;
                if (valid && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
                    valid = false;
                // Four-byte characters are decoded in full although Find has none above 0xFFFF;
                // that way each gives one "?" and not four.
                int bytes = valid ? Reverse().Find(cp) : -1;
                if (bytes < 0) {
                    buf[0] = '?';
                    n = 1;
                } else {
                    buf[0] = static_cast<char>(bytes >> 8);
                    buf[1] = static_cast<char>(bytes & 0xFF);
                    n = 2;
                }
                if (o + n + 1 > outSize)
                    break;
                i = j;
            }
            if (o + n + 1 > outSize)
                break;
            std::memcpy(out + o, buf, static_cast<size_t>(n));
            o += n;
        }
    }
    out[o] = '\0';
    return o;
}

// ---------------------------------------------------------------- device password

// The gateway's agreed default; a host can replace it in "device_password.xml".
const unsigned char kSgwDevicePasswordDefaultKey[16] = {'b', 'r', 'k', 'q', '2', '@', 't', 'a',
                                                        'm', 'a', 'r', 'i', 'n', 'd', '8', '%'};

namespace {

// Key, IV and file name share one lock. The mutex is not recursive, so no setter may be called
// while it is held.
struct PasswordSettings
{
    std::mutex mutex;
    unsigned char key[16];
    // Tells whether iv has been set; its bytes mean nothing while this is false.
    bool hasIv = false;
    unsigned char iv[16] = {};
    std::string file; // the settings file as last read (absolute)
    PasswordSettings() { std::memcpy(key, kSgwDevicePasswordDefaultKey, 16); }
};

PasswordSettings &Settings()
{
    // Built once in static storage and never destroyed: it outlives every
    // thread that may still call in, and unloading the library frees it.
    alignas(PasswordSettings) static unsigned char storage[sizeof(PasswordSettings)];
    static PasswordSettings *settings = new (storage) PasswordSettings;
    return *settings;
}

} // namespace

int SgwSetDevicePasswordKey(const unsigned char *key, size_t len)
{
    PasswordSettings &s = Settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!key) {
        std::memcpy(s.key, kSgwDevicePasswordDefaultKey, 16);
        return 0;
    }
    if (len != 16)
        return -1;
    std::memcpy(s.key, key, 16);
    return 0;
}

int SgwSetDevicePasswordIv(const unsigned char *iv, size_t len)
{
    PasswordSettings &s = Settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!iv) {
        // The old IV is overwritten as well as flagged off; OPENSSL_cleanse is used because a
        // compiler may drop a plain memset.
        OPENSSL_cleanse(s.iv, sizeof(s.iv));
        s.hasIv = false;
        return 0;
    }
    if (len != 16)
        return -1;
    std::memcpy(s.iv, iv, 16);
    s.hasIv = true;
    return 0;
}

bool SgwDevicePasswordIvSet()
{
    PasswordSettings &s = Settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.hasIv;
}

std::string SgwDevicePasswordFile()
{
    PasswordSettings &s = Settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.file;
}

void SgwLoadDevicePasswordSettings(const char *path)
{
    // The file is the whole setting: what an earlier reading took from it
    // must not outlive its removal.
    SgwSetDevicePasswordKey(nullptr, 0);
    SgwSetDevicePasswordIv(nullptr, 0);
    {
        std::string file = path ? path : "";
        char cwd[PATH_MAX];
        // A relative name is joined to the current folder now, so it still points at the same file
        // if the process changes folder later. If getcwd fails the name stays relative.
        if (!file.empty() && file[0] != '/' && ::getcwd(cwd, sizeof(cwd)))
            file = std::string(cwd) + "/" + file;
        PasswordSettings &s = Settings();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Kept even when the reading below fails.
        s.file = file;
    }
    SgwXmlDoc doc;
    if (!doc.LoadFile(path) || !doc.FindSibling("DevicePassword") || !doc.EnterElement())
        return;
    // The key goes in before the IV. Since the IV was removed above, a decryption running during
    // this reading is refused until the IV step, and does not pair the file's IV with the built-in
    // key.
    if (doc.FindSibling("Key", true)) {
        std::string key = doc.ElementData();
        if (SgwSetDevicePasswordKey(reinterpret_cast<const unsigned char *>(key.data()), key.size()) != 0)
            SGWLOG(1, "SgwLoadDevicePasswordSettings", "Device password key setting is not 16 bytes, ignored!");
        // Wipes this local copy before the string gives its memory back.
        OPENSSL_cleanse(&key[0], key.size());
    }
    if (doc.FindSibling("Iv", true)) {
        std::string iv = doc.ElementData();
        if (SgwSetDevicePasswordIv(reinterpret_cast<const unsigned char *>(iv.data()), iv.size()) != 0)
            SGWLOG(1, "SgwLoadDevicePasswordSettings", "Device password IV setting is not 16 bytes, ignored!");
        OPENSSL_cleanse(&iv[0], iv.size());
    }
}

void SgwClearDevicePasswordSettings()
{
    SgwSetDevicePasswordKey(nullptr, 0);
    SgwSetDevicePasswordIv(nullptr, 0);
    PasswordSettings &s = Settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    // clear() could keep the buffer; the swap hands it to a temporary that frees it at once.
    std::string().swap(s.file);
}

int DecryptDevicePassword(const char *encrypted, std::string *plain)
{
    if (!encrypted || !plain)
        return 1;
    unsigned char key[16];
    unsigned char iv[16];
    {
        // The lock covers only the copying, so decryption does not hold up other users and works
        // on a key and IV that belong together.
        PasswordSettings &s = Settings();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.hasIv)
            return 1; // without the agreed IV the result would be garbage
        std::memcpy(key, s.key, 16);
        std::memcpy(iv, s.iv, 16);
    }
    int result = 1;
    unsigned char decoded[1024];
    unsigned char clear[1024];
    std::memset(decoded, 0, sizeof(decoded));
    std::memset(clear, 0, sizeof(clear));
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (ctx && EVP_DecryptInit_ex(ctx, EVP_aes_128_cfb128(), nullptr, key, iv) == 1) {
        // The limit of 1023 bytes is 341 groups of three, so an encrypted text may have up to 1364
        // characters; a longer one decodes to -1 and the call fails.
        const int n = Base64DecodeStrict(encrypted, decoded, 1023);
        int outLen = 0;
        int finalLen = 0;
        // CFB works without padding: the clear text is as long as the input and the final step
        // adds nothing to it.
        if (n >= 0 && EVP_DecryptUpdate(ctx, clear, &outLen, decoded, n) == 1 &&
            EVP_DecryptFinal_ex(ctx, clear + outLen, &finalLen) == 1) {
            const size_t total = static_cast<size_t>(outLen + finalLen);
            // The password ends at the first zero byte, or after total bytes when there is none.
            plain->assign(reinterpret_cast<const char *>(clear), ::strnlen(reinterpret_cast<const char *>(clear), total));
            result = 0;
        }
    }
    // Failures after the key was copied run down to here with result still 1. A return added above
    // would skip the wiping. Freeing a null ctx is allowed.
    EVP_CIPHER_CTX_free(ctx);
    OPENSSL_cleanse(key, sizeof(key));
    OPENSSL_cleanse(iv, sizeof(iv));
    OPENSSL_cleanse(clear, sizeof(clear));
    return result;
}
