#pragma once
// Export zones: numbered map regions with built-in names.
//
// Zone groups with names: 1-43 and 101-143 (European regions; n and n+100 name the same
// region), 50-69 (North America), 90, 200, 400, 301-378 ("Region_NN"), 500-503, 600-602,
// 700-705, 800-855 (US states and outer worlds), 900-908 ("China1".."China9").
// Every other number, 0 and negative numbers included, has no name.

#include <cstdint>
#include <string>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "VyCommon/VyContainer/VyArray.h"

class DbExportZone {
    QVF_DB_STRUCT("DbExportZone")
public:
    DbExportZone() = default;
    // Element for a zone number with its built-in name; a number without a name gets the
    // empty name and reports an assertion failure.
    explicit DbExportZone(int32_t zone);

    // Equal zone numbers compare equal; differing names of the same number are reported.
    bool operator==(const DbExportZone& other) const;
    bool operator!=(const DbExportZone& other) const { return !(*this == other); }

    // Built-in name of a zone number, null when the number has none.
    static const char* GetBuiltInName(int32_t zone);

    // Writes "<field> in (z1,z2,...)" into buffer (zones in array order, "%u"). An empty list
    // reports an assertion failure; its condition then selects nothing ("<field> in ()").
    // buffer must hold the field name, " in (", every number with its comma and ")".
    static void AppendInCondition(const VyArray<DbExportZone>& zones, const char* field, char* buffer);
    static void AppendInCondition(const std::vector<DbExportZone>& zones, const char* field, char* buffer);
    // The same condition as a string (no buffer size to get wrong).
    static std::string InCondition(const std::vector<DbExportZone>& zones, const char* field);

    int32_t m_zone = 0;
    std::string m_name;
};

// Orders point records by their x coordinate, the signed 32-bit value at their start
// (a comparator for qsort: -1, 0, 1).
int ComparePointX(const void* a, const void* b);
