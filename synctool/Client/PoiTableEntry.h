// One POI table of the user's selection.
#pragma once

#include <cstdint>
#include <string>

struct PoiTableTime {
    uint16_t year = 0, month = 0, dayOfWeek = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

struct PoiTableEntry {
    std::string m_folder;   // the local download folder when the entry was made
    std::string m_name;     // the table name: key, list text, file name base, `table` of requests
    std::string m_host;     // the provider the table comes from
    std::string m_category; // the category in which it was ticked
    int32_t m_value = 0;    // 0 for entries made by the program; kept
    std::string m_marker;   // "\xFF" for entries made from the list, "0" when none was given
    PoiTableTime m_time;    // zero for entries made by the program; kept
};
