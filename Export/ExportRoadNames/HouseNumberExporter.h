// House-number part of a road-name cluster: the house-number ranges of the routing edges of one
// routing cluster, edge by edge in the cluster's edge order, closed by the end byte 0xF0.
//
// Range record (little-endian, offsets from the record's first byte):
//   0       head: bit 0 short form; bit 1 left side; bit 2 mixed (every number, else every
//           second); bit 3 ascending (first < last); bits 4-7 edge step code
//   short   1: first number (u8)   2: step count (u8)
//   long    bits 0-19 of the u24 at 1: first number; bits 4-23 of the u24 at 3: step count
//           (byte 3 shared: low nibble = first number bits 16-19, high nibble = step count 0-3)
//   3 or 6  extended edge step, only with step code 14
// Edge step of an edge's first range: its index minus the index of the previous edge with ranges
// (the first edge with ranges: its own index); 0 for every further range of the edge. Codes 0..13
// hold the step, 14 puts it (14..255) into the extended byte, 15 is the end byte.
// Step count: |last - first|, halved (rounded down) for a range that is not mixed. Short form
// exactly when first < 256 and the step count fits a byte (d < 255 mixed, d < 510 otherwise).
//
// Stored with a log line rather than cut silently: a first number or step count of 0x100000 or
// more is stored as 0xFFFFF ("Housenumber bigger 20 Bit ..."); an odd difference of a range that
// is not mixed is rounded down ("House number with non mixed mode, but odd ..."). A range with a
// negative number cannot be stored: it is left out with a line naming the edge.
#ifndef QVF_HOUSENUMBEREXPORTER_H
#define QVF_HOUSENUMBEREXPORTER_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoadNames/DbHouseNumberRange.h"

class DbRoutingEdge;

class HouseNumberExporter {
public:
    static constexpr uint8_t kEnd = 0xF0;
    static constexpr uint32_t kMaxTwentyBits = 0xFFFFF;

    // The ranges of one routing edge as stored: without the ranges that have a negative number.
    struct EdgeRanges {
        uint32_t edgeId = 0; // database object id, for log lines
        std::vector<DbHouseNumberRange> ranges;
    };
    // Counted by the writing thread: kinds 0 short, 1 short with extended step, 2 long, 3 long
    // with extended step.
    struct Counts {
        std::array<uint32_t, 4> kinds{};
        uint32_t partSize = 0;
    };

    // The edge's ranges that can be stored; logs one line for each one left out.
    static EdgeRanges Usable(const DbRoutingEdge& edge, uint32_t edgeId);

    // Builds the complete part (end byte included) of the edges, in their order.
    HouseNumberExporter(const std::vector<EdgeRanges>& edges, std::vector<uint8_t>& part);
    virtual ~HouseNumberExporter() = default;

    bool Ok() const { return m_reason.empty(); }
    const std::string& Failure() const { return m_reason; }
    const Counts& GetCounts() const { return m_counts; }

    // The records of one edge, each written field read back; false with a reason on a difference.
    static bool WriteEdgeRanges(const EdgeRanges& edge, uint32_t edgeStep, std::vector<uint8_t>& buffer,
                                Counts* counts, std::string& reason);
    // Reads the records of one edge at pos back and compares them with its ranges; an edge step of
    // -1 leaves the first range's step unchecked. pos ends behind the last record read.
    static bool CheckEdgeRanges(const EdgeRanges& edge, int32_t edgeStep, const uint8_t* bytes, uint32_t size,
                                uint32_t& pos, std::string& reason);
    // Reads the part of a finished road-name cluster back, edge by edge.
    static bool VerifyCluster(const std::vector<EdgeRanges>& edges, const std::vector<uint8_t>& cluster,
                              std::string& reason);

    // The step count and the short-form rule of a range.
    static uint32_t StepCount(const DbHouseNumberRange& r);
    static bool IsShort(const DbHouseNumberRange& r);

private:
    std::string m_reason;
    Counts m_counts;
};

#endif
