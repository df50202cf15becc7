// Numbers read from the text fields of side files (XML elements, columns): the whole field, blanks
// around it aside, must be the number.
#pragma once

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace NumberText {

// The text without the blanks, tabs and line ends around it.
inline std::string_view Trimmed(std::string_view v)
{
    const size_t first = v.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return v.substr(first, v.find_last_not_of(" \t\r\n") - first + 1);
}

// The whole trimmed text as a number (an optional '+' or '-', "." as the decimal point); a
// floating-point number must be finite. False, value unspecified, otherwise.
template <class T> bool Parse(std::string_view text, T& value)
{
    std::string_view v = Trimmed(text);
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    if (v.empty())
        return false;
    const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), value);
    if (error != std::errc() || end != v.data() + v.size())
        return false;
    if constexpr (std::is_floating_point_v<T>)
        return std::isfinite(value);
    return true;
}

} // namespace NumberText
