/*
 * Joins strerror's text with the number, so 13 ends in "(errno 13)".
 */
#include "zezoz/SystemErrorText.h"

#include <cstring>

namespace Zezoz {

std::string SystemErrorLogText(int error)
{
    return std::string(std::strerror(error)) + " (errno " + std::to_string(error) + ")";
}

} // namespace Zezoz
