#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbHotelInfoText {
    QVF_DB_STRUCT("DbHotelInfoText")
public:
    DbHotelInfoText() = default;
    DbHotelInfoText(uint8_t languageCode, const std::string& text) : m_languageCode(languageCode), m_text(text) {}

    uint8_t m_languageCode = 0;
    std::string m_text;
};

class DbPOIExtensionHotel {
    QVF_DB_RECORD(DbPOIExtensionHotel)
public:
    // 7 + length of the alternative phone + sum of (description length + 2).
    uint32_t GetSize() const;

    uint8_t m_rating = 0;
    uint8_t m_priceCategory = 0;
    std::string m_altTelephoneNumber;
    bool m_internet = false;
    bool m_wlan = false;
    bool m_tv = false;
    bool m_payTV = false;
    bool m_cableTV = false;
    bool m_satTV = false;
    bool m_parkingPlace = false;
    bool m_nonSmokingRooms = false;
    bool m_miniBar = false;
    bool m_pool = false;
    bool m_gym = false;
    dbArray<DbHotelInfoText> m_descriptions;
};
