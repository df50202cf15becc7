// What the map file writer needs of a block exporter that has its own index trees.
//
// Calls, in this order, each at most once: the Set... references, CreateIndexPass1 (build the
// trees, write or reserve their nodes at the file's current position, fill the exporter's
// section-table entries, return the rectangle its clusters cover, all 0 when none), WriteBlock
// (write the clusters at the current position), CreateIndexPass2 (rewrite the index nodes with
// the final positions; writes only inside the index block). A false result fails the export.
#ifndef QVF_QVFBLOCKEXPORTER_H
#define QVF_QVFBLOCKEXPORTER_H

#include <cstdint>
#include <vector>

class File;
class MercatorRectangle;

class QVFBlockExporter {
public:
    virtual ~QVFBlockExporter() = default;
    virtual void SetExportZones(const std::vector<uint32_t>& zones) = 0;
    virtual void SetOutputFile(File* file) = 0;
    // The 236-byte section table image of the file.
    virtual void SetSectionTable(uint8_t* table) = 0;
    virtual bool CreateIndexPass1(MercatorRectangle& covered) = 0;
    virtual bool WriteBlock(bool compress) = 0;
    virtual bool CreateIndexPass2() = 0;
};

#endif
