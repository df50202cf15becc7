/*
 * Turns the decoded house-number composite of a road element into number ranges. CollectRanges
 * checks the proxy and passes its composite to AppendRanges, which runs the same routine for the
 * left and the right side; that routine reads the texts with ReadNumber and pairs neighbouring
 * numbers. Ranges are appended to the caller's list, so earlier entries stay.
 */
#include "ImportFD/ImportFDTA/GeocodingFDTA/HouseNumberHandlerFDTA.h"

#include <cctype>
#include <string>
#include <vector>

#include "DbAccess/DbAccessFDTA/LineFeatureProxyFDTA.h"
#include "Tailor/AssertionHandler.h"

namespace {
const char* const kHouseNumberHandlerFDTASource = "HouseNumberHandlerFDTA";
constexpr int32_t kNoNumbers = 1;

bool IsMixed(int32_t scheme)
{
    return scheme == 4 || scheme == 5;
}

// The text of a number name as it stands or as its DbName record holds it.
std::string HouseNumberTextOf(GDFName name)
{
    return name.GetText();
}

// Example for a left side with first 1, intermediate 5 and last 9: forwards it adds the left
// ranges 1-5 and 5-9, reversed the right ranges 9-5 and 5-1.
void AppendSideFDTA(int32_t scheme, const GDFName& first, const VyArray<GDFName>& intermediate, const GDFName& last,
                    bool leftSide, bool reversed, HouseNumberRanges& out)
{
    if (scheme == kNoNumbers)
        return;
    const std::string firstText = HouseNumberTextOf(first);
    const std::string lastText = HouseNumberTextOf(last);
    // Both must be empty to skip the side: with one empty text, that end reads as 0 and still
    // forms a range.
    if (firstText.empty() && lastText.empty())
        return;
    std::vector<int32_t> numbers;
    numbers.push_back(HouseNumberHandlerFDTA::ReadNumber((reversed ? lastText : firstText).c_str()));
    for (int i = 0; i < intermediate.GetSize(); ++i) {
        const int k = reversed ? intermediate.GetSize() - 1 - i : i;
        numbers.push_back(HouseNumberHandlerFDTA::ReadNumber(HouseNumberTextOf(intermediate[k]).c_str()));
    }
    numbers.push_back(HouseNumberHandlerFDTA::ReadNumber((reversed ? firstText : lastText).c_str()));
    const bool mixed = IsMixed(scheme);
    const bool left = reversed ? !leftSide : leftSide;
    // A negative number drops both pairs it belongs to: 1, -3, 7 give no range, and the gap is not
    // bridged by 1-7.
    for (size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] >= 0 && numbers[i + 1] >= 0)
            out.Add(DbHouseNumberRange(left, mixed, numbers[i], numbers[i + 1]));
}
} // namespace

HouseNumberHandlerFDTA::~HouseNumberHandlerFDTA() = default;

int32_t HouseNumberHandlerFDTA::ReadNumber(const char* text)
{
    if (text == nullptr)
        return 0;
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
        value = value * 10 + (*text - '0');
        // Clamping after each digit keeps the product within 64 bits however long the text is. The
        // limit is one above INT32_MAX so that -2147483648 still comes out exactly when negated.
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        return int32_t(-value);
    return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

void HouseNumberHandlerFDTA::AppendRanges(const CompositeHNRangeFDTA& range, bool reversed, HouseNumberRanges& out)
{
    AppendSideFDTA(range.m_valueLeft.Value(), range.m_firstLeft.m_houseNumber, range.m_intermediateLeft,
                   range.m_lastLeft.m_houseNumber, true, reversed, out);
    AppendSideFDTA(range.m_valueRight.Value(), range.m_firstRight.m_houseNumber, range.m_intermediateRight,
                   range.m_lastRight.m_houseNumber, false, reversed, out);
}

bool HouseNumberHandlerFDTA::CollectRanges(LineProxyFI& line, bool reversed, HouseNumberRanges& out)
{
    auto* teleAtlas = dynamic_cast<LineFeatureProxyFDTA*>(&line);
    if (teleAtlas == nullptr || teleAtlas->m_cursor.get() == nullptr) {
        AssertionFailed(kHouseNumberHandlerFDTASource, 61);
        return true;
    }
    AppendRanges(teleAtlas->GetHouseNumberRange(), reversed, out);
    return true;
}

bool HouseNumberHandlerFDTA::CollectNorthAmericanRanges(LineProxyFI& line, bool reversed, HouseNumberRanges& out)
{
    return CollectRanges(line, reversed, out);
}
