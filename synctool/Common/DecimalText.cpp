/*
 * Finds the number at the start of a trimmed text by scanning it by hand, then lets the C library
 * convert just that slice under a fixed locale. The library so never sees hexadecimal, infinity or
 * NaN forms, nor what follows the number.
 */
#include "synctool/Common/DecimalText.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace SyncTool {

namespace {

double CDouble(const std::string& text)
{
    // Made once and kept for the life of the program; with it strtod_l takes '.' as the decimal
    // point whatever locale is set.
    static locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return ::strtod_l(text.c_str(), nullptr, c);
}

} // namespace

bool ReadDecimalPrefix(const std::string& text, std::string& number, double& value)
{
    size_t b = 0;
    size_t e = text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    while (b < e && blank(text[b]))
        ++b;
    while (e > b && blank(text[e - 1]))
        --e;
    const std::string t = text.substr(b, e - b);
    auto digits = [&t](size_t& i) {
        const size_t start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
        return i - start;
    };
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    size_t mantissa = digits(i);
    if (i < t.size() && t[i] == '.') {
        ++i;
        mantissa += digits(i);
    }
    // Digits on both sides of the point count together: "5." and ".5" pass, "." and "-" do not.
    if (mantissa == 0) {
        number.clear();
        value = 0.0;
        return false;
    }
    // An exponent only when digits follow its letter (and sign).
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        // Scans with a copy of the position: "12e+" leaves i at 2 and gives "12", while "12e+3x"
        // moves it to 5 and gives "12e+3".
        size_t k = i + 1;
        if (k < t.size() && (t[k] == '+' || t[k] == '-'))
            ++k;
        if (digits(k) > 0)
            i = k;
    }
    number = t.substr(0, i);
    value = CDouble(number);
    return true;
}

} // namespace SyncTool
