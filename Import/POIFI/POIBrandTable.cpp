/*
 * Compares a POI's text with brand texts. FindPOIBrand walks the table in order and asks
 * MatchesPOIBrand about each entry until one matches.
 */
#include "Import/POIFI/POIBrandTable.h"

#include <algorithm>

#include "VyCommon/Strings/Latin1.h"

namespace {

bool SameNoCase(char a, char b)
{
    return LowerLatin1(a) == LowerLatin1(b);
}

} // namespace

bool MatchesPOIBrand(std::string_view text, std::string_view brand, POIBrandMatch how)
{
    // Without this test an empty brand would match every text in the contains and begins-with
    // modes.
    if (brand.empty())
        return false;
    switch (how) {
    case POIBrandMatch::EqualNoCase:
        // The sizes are compared first because std::equal reads as many brand characters as the
        // text has.
        return text.size() == brand.size() && std::equal(text.begin(), text.end(), brand.begin(), SameNoCase);
    case POIBrandMatch::Equal:
        return text == brand;
    case POIBrandMatch::ContainsNoCase:
        return std::search(text.begin(), text.end(), brand.begin(), brand.end(), SameNoCase) != text.end();
    case POIBrandMatch::BeginsWith:
        // substr shortens itself to the text, so "Sh" simply differs from "Shell".
        return text.substr(0, brand.size()) == brand;
    case POIBrandMatch::Contains:
        return text.find(brand) != std::string_view::npos;
    }
    return false;
}

uint32_t FindPOIBrand(std::span<const POIBrand> brands, std::string_view text, POIBrandMatch how, uint32_t none)
{
    for (const POIBrand& brand : brands)
        if (MatchesPOIBrand(text, brand.text, how))
            return brand.poiType;
    return none;
}
