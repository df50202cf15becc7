// Brand tables of the POI type resolvers: a list of (brand text, POI type) in search order, and
// the four ways a resolver compares a POI's text with the brands. The first brand that matches
// wins, so the order of a table is part of its meaning ("Total Fina" is a Total station).
//
// Texts are 8-bit Latin-1. Where letter case is ignored, both texts are folded with the Latin-1
// rule of the common library (LowerLatin1), whatever the locale of the process.
//
//     constexpr POIBrand kHotels[] = {{"Ibis", 1200}, {"Hilton", 1203}};
//     uint32_t type = FindPOIBrand(kHotels, text, POIBrandMatch::ContainsNoCase, 5);
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

struct POIBrand {
    const char* text;
    uint16_t poiType;
};

enum class POIBrandMatch {
    EqualNoCase,    // the whole text equals the brand, letter case ignored
    Equal,          // the whole text equals the brand, exact bytes
    ContainsNoCase, // the brand occurs in the text, letter case ignored
    BeginsWith,     // the text begins with the brand, exact bytes
    Contains,       // the brand occurs in the text, exact bytes
};

// Whether text matches brand in the given way. An empty brand matches nothing.
bool MatchesPOIBrand(std::string_view text, std::string_view brand, POIBrandMatch how);

// The POI type of the first brand of the table that the text matches; none when no brand does.
uint32_t FindPOIBrand(std::span<const POIBrand> brands, std::string_view text, POIBrandMatch how, uint32_t none);
