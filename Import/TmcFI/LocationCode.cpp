/*
 * Reads the fixed-position reference text into its numeric fields. Transform checks the length and
 * then hands its own members to ParseTmcReference, which does no length check itself and fills the
 * fields directly.
 */
#include "Import/TmcFI/LocationCode.h"

#include <cstring>

namespace {

// The decimal value of count characters alone.
long DecimalOf(const char* text, size_t count)
{
    // The count bounds the read because the fields stand side by side without separators: in
    // "-A12N00345" the table number must stop after "12".
    size_t i = 0;
    while (i < count && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < count && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long value = 0;
    for (; i < count && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

} // namespace

bool ParseTmcReference(const char* text, uint32_t& locationCode, uint8_t& countryCode, uint8_t& tableNumber,
                       uint8_t& pathDirection, uint8_t& direction)
{
    // An invalid position does not end the parsing; its own output keeps the former value while
    // the remaining fields are still set.
    bool valid = true;
    if (text[0] == '-')
        direction = 0;
    else if (text[0] == '+')
        direction = 1;
    else
        valid = false;

    const char country = text[1];
    if (country >= 'A' && country <= 'F')
        countryCode = static_cast<uint8_t>(country - 'A' + 10);
    else if (country >= '0' && country <= '9')
        countryCode = static_cast<uint8_t>(country - '0');

    tableNumber = static_cast<uint8_t>(DecimalOf(text + 2, 2));

    switch (text[4]) {
    case '-':
        pathDirection = 0;
        break;
    case '+':
        pathDirection = 1;
        break;
    case 'N':
        pathDirection = 2;
        break;
    case 'P':
        pathDirection = 3;
        break;
    default:
        valid = false;
        break;
    }

    locationCode = static_cast<uint32_t>(DecimalOf(text + 5, 5));
    return valid;
}

LocationCode::~LocationCode() = default;

bool LocationCode::Transform(const char* text)
{
    // strnlen looks at no more than 10 characters, so a longer text is accepted and its tail
    // ignored.
    if (text == nullptr || strnlen(text, 10) < 10)
        return false;
    return ParseTmcReference(text, m_locationCode, m_countryCode, m_locationTableNumber, m_pathDirection, m_direction);
}
