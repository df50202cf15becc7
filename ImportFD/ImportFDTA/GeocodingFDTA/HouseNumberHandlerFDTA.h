// The house-number sub-handler of the TeleAtlas flavour: the ranges of a road element from its
// house-number composite ("HS" with "4L"/"4R", the first and last numbers "LS"/"LE", "RS"/"RE" and
// the intermediate numbers "LI", "RI"). Merge and check are the format-independent ones
// (Import/GeocodingFI/HouseNumberHandlerFI.h).
//
// Per side, left first: a scheme value ("4L", "4R"; absent reads 0) of 1 adds nothing; 4 and 5
// mean mixed numbering. The numbers of the side are the first one, the intermediate ones in
// stored order and the last one (reversed: last, intermediates backwards, first), each read as a
// decimal number from its leading digits (sign allowed, no digits: 0); each pair of consecutive
// numbers that are both 0 or more is a range. A side whose first and last numbers are both empty
// texts adds no range, so that roads without house numbers get no 0-0 ranges (explicit zeros
// still give them). The left side's ranges are left ranges, or right ranges when the road element
// runs against its routing edge; likewise the right side's.
//
// Slot names: CollectRanges = ReadHouseNumberRanges, CollectNorthAmericanRanges =
// ReadHouseNumberRangesUS (the same rule here), MergeRanges = MergeHouseNumberRanges, CheckRanges
// = CheckHouseNumberRanges.
#pragma once

#include <cstdint>

#include "Import/GeocodingFI/HouseNumberHandlerFI.h"

class CompositeHNRangeFDTA;

class HouseNumberHandlerFDTA : public HouseNumberHandlerFI {
public:
    HouseNumberHandlerFDTA() = default;
    ~HouseNumberHandlerFDTA() override;

    // The line must be a TeleAtlas line proxy on its record (reported otherwise). Always true.
    bool CollectRanges(LineProxyFI& line, bool reversed, HouseNumberRanges& out) override;
    bool CollectNorthAmericanRanges(LineProxyFI& line, bool reversed, HouseNumberRanges& out) override;

    // The ranges of one decoded composite, as CollectRanges appends them.
    static void AppendRanges(const CompositeHNRangeFDTA& range, bool reversed, HouseNumberRanges& out);
    // The leading decimal number of a text: optional blanks and sign, then digits (none: 0),
    // clamped to 32 bits.
    static int32_t ReadNumber(const char* text);
};
