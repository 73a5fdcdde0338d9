/*
 * Splits a version text at its dots into numbers once, at construction, and compares those numbers
 * later. The comparison operators of the class all go through Compare, so they agree with one
 * another. No input is refused: odd parts become 0 and huge ones saturate.
 */
#include "viewbroker/DBVersion.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace ViewBroker {

namespace {

// Digits from the start of the part; saturates rather than wrapping.
unsigned long long PartValue(const std::string &part)
{
    const unsigned long long kMax = std::numeric_limits<unsigned long long>::max();
    unsigned long long value = 0;
    for (char c : part) {
        // One non-digit voids the whole part: "7b" gives 0, not 7.
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return 0;
        const unsigned digit = static_cast<unsigned>(c - '0');
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return value;
}

} // namespace

CDBVersion::CDBVersion(const std::string &strVersion) : m_bEmpty(strVersion.empty())
{
    std::string::size_type start = 0;
    while (!m_bEmpty) {
        const std::string::size_type dot = strVersion.find('.', start);
        m_parts.push_back(PartValue(strVersion.substr(start, dot == std::string::npos ? dot : dot - start)));
        if (dot == std::string::npos)
            break;
        // After a trailing dot start equals the size, which substr accepts: "2." gives 2 and 0.
        start = dot + 1;
    }
}

int CDBVersion::Compare(const CDBVersion &o) const
{
    // Empty against "0" gives 0 - 1 = -1, although padding with zeros would make them equal.
    if (m_bEmpty || o.m_bEmpty)
        return static_cast<int>(!m_bEmpty) - static_cast<int>(!o.m_bEmpty);
    const size_t n = std::max(m_parts.size(), o.m_parts.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned long long a = i < m_parts.size() ? m_parts[i] : 0;
        const unsigned long long b = i < o.m_parts.size() ? o.m_parts[i] : 0;
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

} // namespace ViewBroker
