#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbSmallestUnit;
class DbStreet;
class DbString;

class DbRoadName {
    QVF_DB_RECORD(DbRoadName)
public:
    class SignPostAttribute {
        QVF_DB_STRUCT("DbRoadName::SignPostAttribute")
    public:
        SignPostAttribute() = default;
        SignPostAttribute(const SignPostAttribute&) = default;
        SignPostAttribute& operator=(const SignPostAttribute&) = default;
        virtual ~SignPostAttribute() = default;
        bool operator==(const SignPostAttribute& other) const;

        bool m_directionAB = false;
        bool m_isRoute = false;
        bool m_isExitNumber = false;
        bool m_isOfficialName = false;
        bool m_isCompassDirection = false;
        uint8_t m_signTextType = 0;
    };
    // Kind (0 official, 1 alternate, 2 route number) and index of a text among the road name's
    // names; not found: assertion failure, kind 2 and index 0xFFFFFFFF.
    static void FindNameIndex(const std::string& text, const dbReference<DbRoadName>& roadName, uint32_t& kind,
                              uint32_t& index);
    // Same name lists (as sets of references, same counts) and the same first smallest unit.
    bool IsSameName(const DbRoadName& other) const;
    // The name lists of IsSameName alone (no record is read).
    bool HasSameNameLists(const DbRoadName& other) const;
    // The smallest unit of the first street, else the first smallest unit, else null.
    void GetFirstSmallestUnit(dbReference<DbSmallestUnit>& unit) const;

    dbArray<dbReference<DbString>> m_officialNames;
    dbArray<dbReference<DbString>> m_alternateNames;
    dbArray<dbReference<DbString>> m_signPosts;
    dbArray<dbReference<DbString>> m_additionalInfo;
    dbArray<dbReference<DbString>> m_routeNumberNames;
    dbArray<uint8_t> m_routeNumberTypes;
    dbArray<uint8_t> m_routeNumberCompassDirections;
    dbArray<DbRoadName::SignPostAttribute> m_signPostAttributes;
    dbReference<DbString> m_exitNumber;
    dbArray<dbReference<DbStreet>> m_streets;
    dbArray<dbReference<DbSmallestUnit>> m_smallestUnits;
};
