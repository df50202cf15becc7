// The house-number sub-handler of the Navteq flavour. Navteq data keep the address ranges of a
// road element in its segmented attributes, at most one left and one right range per attribute:
//   "@A" address type (must begin with "B"), "LS"/"LE" left start and end, "@L" left scheme
//   (first character "M": mixed), "@8" left range kind ("@", "N" or "Z"), "RS"/"RE", "@R", "@9"
//   the same on the right. Numbers are read from the leading digits of the value text (sign
//   allowed, no digits: 0); every value starts at -1 (absent) per segmented attribute.
// A side gives a range when its start is 0 or more: left first, then right; reversed (the road
// element runs against its routing edge) the sides change and first and last swap. Merge and
// check are the format-independent ones (Import/GeocodingFI/HouseNumberHandlerFI.h).
//
// CollectRanges (outside North America) logs "Unexpected Addresstype" and "Negative HouseNumber"
// (the number is then taken as 0), reports a range kind outside "@", "N", "Z" (lines 303, 325), a
// missing end (lines 340, 369; the side then gives no range) and a missing scheme (lines 353,
// 382); it always answers true.
// CollectNorthAmericanRanges logs only "Unexpected Addresstype" and answers whether the road
// element's numbers are sound: false for another address type, a start of 0 or less (kept as
// read), a range kind outside the three, and a side with a start but a missing or negative end
// or without scheme. Its ranges are appended in every case (a side with a missing end gives none).
//
// Slot names: CollectRanges = ReadHouseNumberRanges, CollectNorthAmericanRanges =
// ReadHouseNumberRangesUS, MergeRanges = MergeHouseNumberRanges, CheckRanges =
// CheckHouseNumberRanges.
#pragma once

#include "DatabaseInterface/DatabaseGDF/DbSegmentedAttribute.h"
#include "Import/GeocodingFI/HouseNumberHandlerFI.h"

class HouseNumberHandlerFDNT : public HouseNumberHandlerFI {
public:
    HouseNumberHandlerFDNT() = default;
    ~HouseNumberHandlerFDNT() override;

    // The line must be a Navteq line proxy on its record (reported otherwise, nothing added).
    bool CollectRanges(LineProxyFI& line, bool reversed, HouseNumberRanges& out) override;
    bool CollectNorthAmericanRanges(LineProxyFI& line, bool reversed, HouseNumberRanges& out) override;

    // The ranges of one segmented attribute, appended; the validity of the North-American rule
    // (always true for the other).
    static bool AppendRanges(const DbSegmentedAttribute& attribute, bool reversed, bool northAmerican,
                             HouseNumberRanges& out);

private:
    bool Collect(LineProxyFI& line, bool reversed, bool northAmerican, HouseNumberRanges& out);
};
