#pragma once
#include <string>

// The decimal text of the 32-bit value read as unsigned: no sign, no fill,
// no separators.
std::string IntToStdString(const unsigned int &value);
