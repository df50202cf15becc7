// NamedCityCentreFI: one named city centre as the flavours collect them from the city-centre
// point features; the flavours keep copies in an array of such records.
#pragma once

#include <cstdint>

#include "DatabaseInterface/DatabaseGDF/DBHelper/GDFName.h"
#include "DatabaseInterface/DatabaseShared/DbCoord.h"
#include "VyCommon/VyContainer/VyArray.h"

class NamedCityCentreFI {
public:
    NamedCityCentreFI() = default;
    NamedCityCentreFI(const NamedCityCentreFI&) = default;
    NamedCityCentreFI& operator=(const NamedCityCentreFI&) = default;
    virtual ~NamedCityCentreFI();

    // The Navteq flavour stores the point feature's "$P" value here.
    uint32_t m_value = 0;
    // The centre is the capital of its country.
    uint8_t m_capital = 0;
    VyArray<GDFName> m_names;
    // Map coordinates of the centre.
    DbCoord m_position;
};
