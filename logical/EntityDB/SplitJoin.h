#pragma once
// Lists kept in one text column: elements written through a string stream
// with a separator between them, read back piece by piece.
#include <cstddef>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace talvix {

namespace details {
template <class T>
std::string Join(const std::vector<T> &values, char separator)
{
    std::ostringstream out;
    out.imbue(std::locale::classic()); // no digit grouping whatever the global locale
    for (size_t i = 0; i < values.size(); ++i) {
        if (i != 0)
            out << separator;
        out << values[i];
    }
    return out.str();
}

// Empty pieces are skipped; a piece that does not read as one T (no number
// at its start, a number out of range, only blanks) is skipped too. Reading
// stops once maxCount elements are held, so a long text costs no more than
// the elements kept.
template <class T>
void Split(const std::string &text, char separator, std::vector<T> &values, size_t maxCount)
{
    values.clear();
    size_t start = 0;
    while (start <= text.size() && values.size() < maxCount) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start) {
            std::istringstream in(text.substr(start, end - start));
            in.imbue(std::locale::classic());
            T value;
            if (in >> value)
                values.push_back(value);
        }
        start = end + 1;
    }
}
} // namespace details

template <class Int = int>
std::string JoinInts(const std::vector<Int> &values, char separator)
{
    return details::Join(values, separator);
}

template <class String = std::string>
std::string JoinStrings(const std::vector<String> &values, char separator)
{
    return details::Join(values, separator);
}

// A piece reads as one decimal number: leading blanks skipped, reading stops
// at the first character that is not part of the number (" 7x" gives 7).
template <class Int = int>
void SplitToInts(const std::string &text, char separator, std::vector<Int> &values,
                 size_t maxCount = std::numeric_limits<size_t>::max())
{
    details::Split(text, separator, values, maxCount);
}

// A piece reads as one word: leading blanks skipped, the word ends at the
// first blank.
template <class String = std::string>
void SplitToStrings(const std::string &text, char separator, std::vector<String> &values,
                    size_t maxCount = std::numeric_limits<size_t>::max())
{
    details::Split(text, separator, values, maxCount);
}

} // namespace talvix
