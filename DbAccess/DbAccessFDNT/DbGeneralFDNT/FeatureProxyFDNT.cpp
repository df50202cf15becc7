/*
 * Converts official code texts to 32-bit numbers and back; unsigned arithmetic makes long digit
 * runs wrap instead of overflowing, so "4294967297" gives 1, and marking 5 gives "-2147483643".
 */
#include "DbAccess/DbAccessFDNT/DbGeneralFDNT/FeatureProxyFDNT.h"

int32_t OfficialCodeNumberFDNT(const std::string& text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + uint32_t(text[i] - '0');
    return int32_t(negative ? 0u - value : value);
}

GDFName MarkedCodeFDNT(uint32_t value, bool marked)
{
    const uint32_t code = marked ? (value | 0x80000000u) : (value & 0x7FFFFFFFu);
    return GDFName(std::to_string(int32_t(code)).c_str(), "", 0);
}
