// Names of the linear references used by one TMC location unit: per record once, in order of
// first use, each entry the first name, a NUL, the second name, a NUL.
#ifndef QVF_TMCLINEARREFERENCEBLOCK_H
#define QVF_TMCLINEARREFERENCEBLOCK_H

#include <cstdint>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbLinearReference.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"

class TMCLinearReference {
public:
    TMCLinearReference() = default;
    TMCLinearReference(const dbReference<DbLinearReference>& ref, uint16_t offset) : m_reference(ref), m_offset(offset)
    {
    }
    virtual ~TMCLinearReference() = default;
    TMCLinearReference(const TMCLinearReference&) = default;
    TMCLinearReference& operator=(const TMCLinearReference&) = default;

    // Same record; a null reference on the left is an assertion and unequal.
    bool operator==(const TMCLinearReference& o) const;

    dbReference<DbLinearReference> m_reference;
    uint16_t m_offset = 0;
    DbLinearReference m_record; // the names as read when the entry was added
};

class TMCLinearReferenceBlock {
public:
    TMCLinearReferenceBlock() = default;
    virtual ~TMCLinearReferenceBlock() = default;

    // Offset of the record's entry: the existing one, else the block's size before the entry is
    // appended. A null reference or a record that cannot be read is an assertion (result 0,
    // nothing appended).
    uint16_t Add(const dbReference<DbLinearReference>& ref);
    // Length of both names plus 2; 0 with an assertion for a null or unreadable reference.
    static uint32_t GetEntrySize(const dbReference<DbLinearReference>& ref);
    // The block's bytes (out is resized to the block's size); false when a read-back differs.
    bool Write(std::vector<uint8_t>& out) const;
    void Clear();

    uint32_t GetSize() const { return m_size; }
    size_t GetCount() const { return m_entries.size(); }

private:
    uint32_t m_size = 0;
    std::vector<TMCLinearReference> m_entries;
};

#endif
