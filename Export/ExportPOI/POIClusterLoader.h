// Reads one DbPOICluster with its POIs, extensions and the records they refer to from the cluster
// database, and resolves every reference into the values the on-board cluster stores.
#pragma once

#include <cstdint>
#include <string>

#include "Export/ExportPOI/POIClusterConverter.h"

class DbPOI;
class DbPOICluster;
class DbPOIExtensionHotel;

// Hotel extension record as the writer stores it.
onbpoi::OnBHotelValues HotelValuesOf(const DbPOIExtensionHotel& hotel);

// Upper bound of the on-board record size of a POI (its city name always counted) and the size of
// its extension record (the hotel one when it has both).
uint32_t POIRecordSizeBound(const DbPOI& poi, uint32_t& extensionSize);

class POIClusterLoader {
public:
    // Fills out from the cluster record. False, with a message, when a referenced record is
    // missing (the cluster then cannot be exported).
    bool Load(const DbPOICluster& cluster, POIClusterSource& out, std::string& error);

    // Over every cluster loaded so far: POIs whose telephone number, and POIs whose generic
    // extension, the converter will leave out (POIClusterConverter::LeavesOut...).
    uint32_t GetTelephonesLeftOut() const { return m_telephonesLeftOut; }
    uint32_t GetExtensionsLeftOut() const { return m_extensionsLeftOut; }

private:
    uint32_t m_telephonesLeftOut = 0;
    uint32_t m_extensionsLeftOut = 0;
};
