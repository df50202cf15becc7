// Decimal numbers in the texts of the POI service (table coordinates), read as the C library
// reads a decimal number and whatever the locale says.
#pragma once

#include <string>

namespace SyncTool {

// The C decimal number at the start of the text once white space around it is trimmed: an
// optional sign, digits with an optional fraction (at least one digit), an optional exponent
// ("e" or "E", an optional sign, digits); whatever follows is not part of it. Its text and
// value; false (and "", 0.0) when the text does not begin with a number. No "inf", "nan" or
// hexadecimal forms. A text of any length is read whole.
bool ReadDecimalPrefix(const std::string& text, std::string& number, double& value);

} // namespace SyncTool
