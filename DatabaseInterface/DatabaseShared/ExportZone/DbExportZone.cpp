/*
 * Maps export zone numbers to built-in names and turns zone lists into query conditions of the
 * form "field in (1,50)". A name is found by trying fixed tables, each tied to a first zone
 * number, and the constructor uses that lookup to fill a new element. The condition builders for
 * both list types run through one template, so their text is identical; they differ only in
 * whether the result goes to a string or to a caller's buffer. Nothing here changes shared state,
 * as the tables are constant. A separate qsort comparator for point records closes the file.
 */
#include "DatabaseInterface/DatabaseShared/ExportZone/DbExportZone.h"

#include <cstdio>
#include <cstring>

#include "Tailor/AssertionHandler.h"

QVF_DB_STRUCT_FIELDS(DbExportZone, QVF_FIELD(m_zone), QVF_FIELD(m_name))

namespace {
const char* const kDbExportZoneSource = "DatabaseInterface\\DatabaseShared\\ExportZone\\DbExportZone";

// Position decides the zone number, so entries may be appended but not reordered or removed:
// "Austria" at index 4 is zone 5 and also zone 105. The explicit bound matters too: fewer strings
// than 43 would leave null entries at the end, which the lookup treats as unnamed zones.
const char* const kEurope[43] = {"GermanySouth",
                                 "GermanyNorth",
                                 "GermanyEast",
                                 "GermanyWest",
                                 "Austria",
                                 "SwitzerlandLiechtenstein",
                                 "Finland",
                                 "Sweden",
                                 "Norway",
                                 "Denmark",
                                 "Netherlands",
                                 "BelgiumLuxembourg",
                                 "FranceNorthEast",
                                 "FranceNorthWest",
                                 "FranceCenter",
                                 "FranceSouthWest",
                                 "FranceSouthEast",
                                 "ItalyNorth",
                                 "ItalyCenter",
                                 "ItalySouth",
                                 "SpainNorth",
                                 "SpainSouth",
                                 "Portugal",
                                 "GreatBritainSouth",
                                 "IrelandGreatBritainNorth",
                                 "Greece",
                                 "BalticStatesKaliningrad",
                                 "Poland",
                                 "CzechRepublic",
                                 "Slovakia",
                                 "Hungary",
                                 "Romania",
                                 "Bulgaria",
                                 "Slovenia",
                                 "Croatia",
                                 "Albania",
                                 "BosniaHerzegovina",
                                 "Macedonia",
                                 "SerbiaMontenegro",
                                 "Russia",
                                 "Turkey",
                                 "Moldova",
                                 "Ukraine"};

// Index 0 is zone 50, so "Canada" at index 19 is zone 69. Zone 90 is taken, which limits how far
// this table can grow.
const char* const kNorthAmerica[20] = {"SouthWest",
                                       "MidWest",
                                       "NorthWest",
                                       "NorthDakotaSouthDakotaMinnesota",
                                       "NebraskaIowa",
                                       "KansasMissouri",
                                       "South",
                                       "Texas",
                                       "LakeMichigan",
                                       "Tennessee",
                                       "KentuckyOhio",
                                       "PennsylvaniaNewYork",
                                       "NorthEast",
                                       "East",
                                       "SouthEast",
                                       "Florida",
                                       "PuertoRicoVirginIslands",
                                       "Hawaii",
                                       "Alaska",
                                       "Canada"};

const char* const kRegions[78] = {
    "Region_01", "Region_02", "Region_03", "Region_04", "Region_05", "Region_06", "Region_07", "Region_08", "Region_09",
    "Region_10", "Region_11", "Region_12", "Region_13", "Region_14", "Region_15", "Region_16", "Region_17", "Region_18",
    "Region_19", "Region_20", "Region_21", "Region_22", "Region_23", "Region_24", "Region_25", "Region_26", "Region_27",
    "Region_28", "Region_29", "Region_30", "Region_31", "Region_32", "Region_33", "Region_34", "Region_35", "Region_36",
    "Region_37", "Region_38", "Region_39", "Region_40", "Region_41", "Region_42", "Region_43", "Region_44", "Region_45",
    "Region_46", "Region_47", "Region_48", "Region_49", "Region_50", "Region_51", "Region_52", "Region_53", "Region_54",
    "Region_55", "Region_56", "Region_57", "Region_58", "Region_59", "Region_60", "Region_61", "Region_62", "Region_63",
    "Region_64", "Region_65", "Region_66", "Region_67", "Region_68", "Region_69", "Region_70", "Region_71", "Region_72",
    "Region_73", "Region_74", "Region_75", "Region_76", "Region_77", "Region_78"};

const char* const kAsia5[4] = {"Singapore", "Thailand", "Malaysia", "Japan"};
const char* const kAsia6[3] = {"Taiwan", "HongKong", "China"};
const char* const kMiddleEast[6] = {"Kuwait", "Bahrain", "Saudi_Arabia", "Qatar", "UAE", "Oman"};

// Starts at zone 800. "Canada" at index 52 is zone 852, a second number for a name that zone 69
// also has, so a name alone does not identify a zone.
const char* const kUsa[56] = {"USA_Alabama",       "USA_Alaska",       "USA_Arizona",
                              "USA_Arkansas",      "USA_California",   "USA_Colorado",
                              "USA_Conneticut",    "USA_Delaware",     "USA_DistrictOfColumbia",
                              "USA_Florida",       "USA_Georgia",      "USA_Hawaii",
                              "USA_Idaho",         "USA_Illinois",     "USA_Indiana",
                              "USA_Iowa",          "USA_Kansas",       "USA_Kentucky",
                              "USA_Louisiana",     "USA_Maine",        "USA_Maryland",
                              "USA_Massachusetts", "USA_Michigan",     "USA_Minnesota",
                              "USA_Mississippi",   "USA_Missouri",     "USA_Montana",
                              "USA_Nebraska",      "USA_Nevada",       "USA_NewHampshire",
                              "USA_NewJersey",     "USA_NewMexico",    "USA_NewYork",
                              "USA_NorthCarolina", "USA_NorthDakota",  "USA_Ohio",
                              "USA_Oklahoma",      "USA_Oregon",       "USA_Pennsylvania",
                              "USA_PuertoRico",    "USA_RhodeIsland",  "USA_SouthCarolina",
                              "USA_SouthDakota",   "USA_Tennessee",    "USA_Texas",
                              "USA_Utah",          "USA_Vermont",      "USA_Virginia",
                              "USA_Washington",    "USA_WestVirginia", "USA_Wisconsin",
                              "USA_Wyoming",       "Canada",           "USA_OuterWorld",
                              "Canada_OuterWorld", "Mexico_OuterWorld"};

const char* const kChina[9] = {"China1", "China2", "China3", "China4", "China5",
                               "China6", "China7", "China8", "China9"};

// N is deduced from the array, so the accepted range follows the table's length without a separate
// constant.
template <size_t N> const char* Pick(const char* const (&names)[N], int32_t zone, int32_t first)
{
    // For kAsia5 with first 500 and N 4 the range is 500 to 503: zone 503 gives index 3, "Japan",
    // and 504 gives null.
    if (zone >= first && zone < first + int32_t(N))
        return names[zone - first];
    return nullptr;
}

// Works for VyArray and std::vector alike because it only needs operator[] and a count passed in
// by the caller. Despite its name it replaces the content of out.
template <class Zones> void Append(const Zones& zones, size_t count, const char* field, std::string& out)
{
    // The empty list is only reported here; the text is still completed with empty parentheses.
    if (count == 0)
        AssertionFailed(kDbExportZoneSource, 2693);
    out = field ? field : "";
    out += " in (";
    for (size_t i = 0; i < count; ++i) {
        // The comma goes before every number but the first, so none trails: zones 1 and 50 for
        // field "zone" give "zone in (1,50)".
        if (i)
            out += ",";
        // An unsigned 32-bit number has at most 10 digits, so 16 bytes hold it with its
        // terminator.
        char num[16];
        // The conversion to unsigned shows a negative zone as a large number: -1 is written as
        // 4294967295.
        std::snprintf(num, sizeof num, "%u", unsigned(zones[int(i)].m_zone));
        out += num;
    }
    out += ")";
}
} // namespace

// The number ranges do not overlap, so the order of the tests does not affect the result. A new
// group must keep clear of the existing ones, or the earlier test wins.
const char* DbExportZone::GetBuiltInName(int32_t zone)
{
    if (const char* n = Pick(kEurope, zone, 1))
        return n;
    // Same table with another start: zone 101 gives index 0, the name of zone 1.
    if (const char* n = Pick(kEurope, zone, 101))
        return n;
    if (const char* n = Pick(kNorthAmerica, zone, 50))
        return n;
    if (zone == 90)
        return "Australia";
    // The European table also has "Turkey" at index 40, so zones 41, 141 and 200 share this name.
    if (zone == 200)
        return "Turkey";
    if (zone == 400)
        return "Brazil";
    if (const char* n = Pick(kRegions, zone, 301))
        return n;
    if (const char* n = Pick(kAsia5, zone, 500))
        return n;
    if (const char* n = Pick(kAsia6, zone, 600))
        return n;
    if (const char* n = Pick(kMiddleEast, zone, 700))
        return n;
    if (const char* n = Pick(kUsa, zone, 800))
        return n;
    if (const char* n = Pick(kChina, zone, 900))
        return n;
    return nullptr;
}

// The number is stored even when it has no name, so such an element still compares and appears in
// conditions by its number.
DbExportZone::DbExportZone(int32_t zone) : m_zone(zone)
{
    const char* n = GetBuiltInName(zone);
    if (n)
        m_name = n;
    else
        AssertionFailed(kDbExportZoneSource, 947);
}

bool DbExportZone::operator==(const DbExportZone& other) const
{
    if (m_zone != other.m_zone)
        return false;
    // Both members are public and can be set separately, so a number can carry a different name;
    // the result depends on the number alone.
    if (m_name != other.m_name)
        AssertionFailed(kDbExportZoneSource, 961);
    return true;
}

void DbExportZone::AppendInCondition(const VyArray<DbExportZone>& zones, const char* field, char* buffer)
{
    std::string s;
    Append(zones, size_t(zones.GetSize()), field, s);
    // The extra byte is the terminator, which the buffer must also hold: "zone in (1,50)" has 14
    // characters and needs 15 bytes. Allow up to 11 bytes per zone, 10 digits and a comma.
    std::memcpy(buffer, s.c_str(), s.size() + 1);
}

void DbExportZone::AppendInCondition(const std::vector<DbExportZone>& zones, const char* field, char* buffer)
{
    std::string s = InCondition(zones, field);
    std::memcpy(buffer, s.c_str(), s.size() + 1);
}

std::string DbExportZone::InCondition(const std::vector<DbExportZone>& zones, const char* field)
{
    std::string s;
    Append(zones, zones.size(), field, s);
    return s;
}

int ComparePointX(const void* a, const void* b)
{
    // Copying the bytes avoids any demand on the alignment or declared type of the records.
    int32_t xa, xb;
    std::memcpy(&xa, a, sizeof xa);
    std::memcpy(&xb, b, sizeof xb);
    // Comparing instead of subtracting avoids signed overflow for values far apart, such as
    // INT32_MIN and 1. Records with equal x give 0, and qsort leaves their relative order
    // unspecified.
    return xa < xb ? -1 : xa > xb ? 1 : 0;
}
