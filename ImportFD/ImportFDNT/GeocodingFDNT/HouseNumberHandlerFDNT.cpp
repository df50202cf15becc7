/*
 * Turns the address attributes of one road element into house-number ranges under two sets of
 * rules. Both public collectors go through Collect, which takes the record from the line proxy,
 * fetches its segmented attributes one by one and hands each to AppendRanges. That method first
 * gathers the fields of both sides and only then lets AppendSide build the ranges. Outside North
 * America, oddities are logged or reported and the answer stays true; under the North-American
 * rule they turn the answer false instead.
 */
#include "ImportFD/ImportFDNT/GeocodingFDNT/HouseNumberHandlerFDNT.h"

#include <cstdint>

#include "DbAccess/DbAccessFDNT/LineFeatureProxyFDNT.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/HouseNumberHandlerFDTA.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kHouseNumberHandlerFDNTSource = "HouseNumberHandlerFDNT";

struct Side {
    int32_t start = -1;
    int32_t end = -1;
    bool schemeSeen = false;
    bool mixed = false;
};

bool IsRangeKind(const std::string& value)
{
    return !value.empty() && (value[0] == '@' || value[0] == 'N' || value[0] == 'Z');
}

// One side's range, if it has a start: the reports of the rule, the validity of the North-American
// one.
void AppendSide(const Side& side, bool leftSide, bool reversed, bool northAmerican, int endLine, int schemeLine,
                bool& valid, HouseNumberRanges& out)
{
    // Outside North America a negative number was already raised to 0, so only a side without a
    // start field stops here. Under the other rule a start read as negative stops here too, and
    // the caller has already marked it invalid.
    if (side.start < 0)
        return;
    if (!side.schemeSeen) {
        if (northAmerican)
            valid = false;
        else
            AssertionFailed(kHouseNumberHandlerFDNTSource, schemeLine);
    }
    // A missing scheme does not stop the range, but a missing end does.
    if (side.end < 0) {
        // A range to a missing end would be no range at all.
        if (northAmerican)
            valid = false;
        else
            AssertionFailed(kHouseNumberHandlerFDNTSource, endLine);
        return;
    }
    // Reversed, a left range 1 to 9 becomes a right range 9 to 1; the mixed flag moves along
    // unchanged.
    const bool left = reversed ? !leftSide : leftSide;
    if (reversed)
        out.Add(DbHouseNumberRange(left, side.mixed, side.end, side.start));
    else
        out.Add(DbHouseNumberRange(left, side.mixed, side.start, side.end));
}
} // namespace

HouseNumberHandlerFDNT::~HouseNumberHandlerFDNT() = default;

bool HouseNumberHandlerFDNT::AppendRanges(const DbSegmentedAttribute& attribute, bool reversed, bool northAmerican,
                                          HouseNumberRanges& out)
{
    bool valid = true;
    Side left, right;
    const auto number = [&](const DbSegAttributeField& field, int32_t& into) {
        into = HouseNumberHandlerFDTA::ReadNumber(field.m_valueString.c_str());
        if (northAmerican) {
            return;
        }
        // With "-5" the side gets 0 and still counts as present, whereas an absent field keeps its
        // -1.
        if (into < 0) {
            XLogger::Instance()->Log(XLOG_ERROR, "Negative HouseNumber");
            into = 0;
        }
    };
    const auto startNumber = [&](const DbSegAttributeField& field, int32_t& into) {
        number(field, into);
        // A start of 0 is invalid here, yet AppendSide still adds its range when an end is there.
        if (northAmerican && into <= 0)
            valid = false;
    };
    const auto rangeKind = [&](const DbSegAttributeField& field, int line) {
        if (IsRangeKind(field.m_valueString))
            return;
        if (northAmerican)
            valid = false;
        else
            AssertionFailed(kHouseNumberHandlerFDNTSource, line);
    };
    // The order of the fields does not matter, because the sides are evaluated after the loop. If
    // a code occurs twice, the later number or scheme replaces the earlier one.
    for (const DbSegAttributeField& field : attribute.m_fieldList) {
        const std::string& code = field.m_type;
        if (code == "@A") {
            if (field.m_valueString.empty() || field.m_valueString[0] != 'B') {
                XLogger::Instance()->Log(XLOG_ERROR, "Unexpected Addresstype");
                valid = false;
            }
        } else if (code == "LS") {
            startNumber(field, left.start);
        } else if (code == "LE") {
            number(field, left.end);
        } else if (code == "@L") {
            left.schemeSeen = true;
            left.mixed = !field.m_valueString.empty() && field.m_valueString[0] == 'M';
        } else if (code == "@8") {
            rangeKind(field, 303);
        } else if (code == "RS") {
            startNumber(field, right.start);
        } else if (code == "RE") {
            number(field, right.end);
        } else if (code == "@R") {
            right.schemeSeen = true;
            right.mixed = !field.m_valueString.empty() && field.m_valueString[0] == 'M';
        } else if (code == "@9") {
            rangeKind(field, 325);
        }
    }
    AppendSide(left, true, reversed, northAmerican, 340, 353, valid, out);
    AppendSide(right, false, reversed, northAmerican, 369, 382, valid, out);
    return northAmerican ? valid : true;
}

bool HouseNumberHandlerFDNT::Collect(LineProxyFI& line, bool reversed, bool northAmerican, HouseNumberRanges& out)
{
    auto* navteq = dynamic_cast<LineFeatureProxyFDNT*>(&line);
    const DbLineFeature* record = navteq != nullptr ? navteq->m_cursor.get() : nullptr;
    if (record == nullptr) {
        AssertionFailed(kHouseNumberHandlerFDNTSource, 120);
        // Without a record, only the North-American caller learns of it through the answer.
        return !northAmerican;
    }
    bool valid = true;
    // The attributes were read for the proxy's names just before: its read cache answers them.
    GdfReadCache* cache = navteq->GetReadCache();
    for (const dbReference<DbSegmentedAttribute>& ref : record->m_segAttributeList) {
        DbSegmentedAttribute own;
        // The local object backs the pointer when there is no cache, so it has to live until
        // AppendRanges is done.
        const DbSegmentedAttribute* attribute = cache != nullptr ? cache->Attribute(ref)
                                                : load(ref, own)  ? &own
                                                                  : nullptr;
        if (attribute == nullptr)
            continue;
        // One unsound attribute makes the whole element unsound, but the loop goes on so that the
        // remaining ranges are still added.
        if (!AppendRanges(*attribute, reversed, northAmerican, out))
            valid = false;
    }
    return valid;
}

bool HouseNumberHandlerFDNT::CollectRanges(LineProxyFI& line, bool reversed, HouseNumberRanges& out)
{
    Collect(line, reversed, false, out);
    return true;
}

bool HouseNumberHandlerFDNT::CollectNorthAmericanRanges(LineProxyFI& line, bool reversed, HouseNumberRanges& out)
{
    return Collect(line, reversed, true, out);
}
