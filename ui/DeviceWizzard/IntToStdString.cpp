#include "IntToStdString.h"

#include <locale>
#include <sstream>

std::string IntToStdString(const unsigned int &value)
{
    std::ostringstream stream;
    // The classic locale: a user locale could add group separators.
    stream.imbue(std::locale::classic());
    stream << value;
    return stream.str();
}
