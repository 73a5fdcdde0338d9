#include "TextConvert.h"

#include <cstring>

#include <QByteArray>

namespace Widgetry {

std::string ConvertFromUnicode(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

namespace {

// Length of the well-formed UTF-8 sequence at p (at most n bytes left), or 0
// when there is none: overlong forms, surrogates and values past U+10FFFF
// are not well formed.
size_t SequenceLength(const unsigned char *p, size_t n)
{
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF; // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0)
            lo = 0xA0;
        else if (b == 0xED)
            hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (n < len || p[1] < lo || p[1] > hi)
        return 0;
    for (size_t i = 2; i < len; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return len;
}

} // namespace

QString ConvertToUnicode(const std::string &text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    QString out;
    out.reserve(static_cast<int>(n));
    size_t good = 0; // start of the well-formed run not yet copied
    size_t i = 0;
    while (i < n) {
        const size_t len = SequenceLength(p + i, n - i);
        if (len != 0) {
            i += len;
            continue;
        }
        out += QString::fromUtf8(text.data() + good, static_cast<int>(i - good));
        out += QLatin1Char('?');
        good = ++i;
    }
    out += QString::fromUtf8(text.data() + good, static_cast<int>(n - good));
    return out;
}

QString ConvertToUnicode(const char *text)
{
    return text != nullptr ? ConvertToUnicode(std::string(text, std::strlen(text))) : QString();
}

} // namespace Widgetry
