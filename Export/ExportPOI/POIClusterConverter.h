// Converts one POI cluster of the cluster database into its on-board form and verifies the
// written bytes field by field against the source.
//
// The converter works on a POIClusterSource: the cluster's values with every reference already
// resolved (routing cluster layer and number, edge position, administrative cluster id and
// position, target OnBPOIID, extension contents). The exporter fills it from the database records
// (POIClusterLoader); tests fill it directly.
//
// Invariants of one WriteCluster:
//  1. The routing and administrative tables hold each referenced routing cluster / administrative
//     once, in order of first use along the POI list.
//  2. POI records follow the tables without gaps in POI-list order; extension records follow the
//     last POI record, hotel extensions first, then generic ones, each in POI order.
//  3. A POI carries at most one extension: when a POI has both a hotel and a generic extension,
//     the hotel extension is written and the generic one is left out with a warning.
//  4. A telephone number the codec cannot pack (a character outside the table or more than 199
//     characters) is left out of the record with a warning; Verify then expects no number.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Export/ExportPOI/OnBPOIFormat.h"

struct POISource {
    uint16_t type = 0;
    bool isVirtual = false;
    uint32_t targetId = 0; // OnBPOIID of the target of a virtual POI
    bool hasAdministrative = false;
    uint64_t administrativeKey = 0; // identity of the administrative (database reference)
    uint32_t adminClusterId = 0;    // m_clusterId of its administrative cluster
    int64_t adminPosition = -1;     // position in that cluster's list, -1 when absent
    std::string officialName, telephone, houseNumber, streetName, cityName, postalCode;
    bool nationalImportance = false;
    bool hasEdge = false;
    uint64_t routingClusterKey = 0; // identity of the edge's routing cluster
    uint32_t routingLayer = 0;
    uint32_t routingClusterNumber = 0;
    int64_t edgePosition = -1; // position of the edge in its cluster, -1 when absent
    bool sourceIdPresent = false;
    uint32_t sourceId = 0;
    int32_t x = 0, y = 0;
    std::optional<onbpoi::OnBHotelValues> hotel;
    std::optional<std::vector<uint8_t>> generic;
};

struct POIClusterSource {
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0; // m_rect as stored
    uint32_t unitSize = 0;
    uint32_t countryCode = 0;
    uint32_t clusterId = 0;
    uint32_t exportZone = 0;
    std::vector<POISource> pois; // in m_poiList order
};

class POIClusterConverter {
public:
    POIClusterConverter();
    virtual ~POIClusterConverter();

    // Writes the cluster into dest (zero-filled, capacity bytes). Returns the cluster size; 0 when
    // the cluster cannot be represented (a broken limit is reported with the assertion handler and
    // logged).
    uint32_t WriteCluster(const POIClusterSource& cluster, uint8_t* dest, size_t capacity);

    // Reads the written bytes back and compares them with the source. Logs
    // "ERROR: QVF POI Cluster verification failed at %s!" with the label of every mismatch.
    bool Verify(const POIClusterSource& cluster, const uint8_t* data, size_t length);

    // Warnings of the last WriteCluster (left-out telephone numbers and extensions).
    uint32_t GetDroppedTelephones() const { return m_droppedTelephones; }
    uint32_t GetDroppedExtensions() const { return m_droppedExtensions; }

    // What WriteCluster leaves out of a POI (invariants 3 and 4): its telephone number, when the
    // codec cannot pack it; its generic extension, when it has a hotel extension too.
    static bool LeavesOutTelephone(const POISource& poi)
    {
        return !poi.isVirtual && !poi.telephone.empty() && !onbpoi::CanPackTelephone(poi.telephone);
    }
    static bool LeavesOutGenericExtension(const POISource& poi)
    {
        return !poi.isVirtual && poi.hotel.has_value() && poi.generic.has_value();
    }

private:
    void Mismatch(const char* label, int line);
    std::unordered_map<uint64_t, uint8_t> m_routingIndex;
    std::unordered_map<uint64_t, uint8_t> m_adminIndex;
    uint32_t m_droppedTelephones = 0;
    uint32_t m_droppedExtensions = 0;
    bool m_verifyOk = true;
    uint32_t m_verifyCluster = 0; // what Verify is looking at, for its error lines
    int m_verifyPoi = -1;
    std::string m_verifyName;
};
