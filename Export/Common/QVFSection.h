// QVFSection: reference to a stored piece of the map file.
//
// Stored form, 6 bytes, little-endian:
//   byte 0  u32  file offset
//   byte 4  u16  length, 0..65535
// The compressed flag is not stored; it travels with the object (set by the writer of the
// referenced piece when it stored that piece LZMA-compressed).
#ifndef QVF_QVFSECTION_H
#define QVF_QVFSECTION_H

#include <cstdint>

class QVFSection {
public:
    static constexpr uint32_t kStoredSize = 6;
    static constexpr uint32_t kOffsetPos = 0;
    static constexpr uint32_t kLengthPos = 4;
    static constexpr uint32_t kMaxLength = 0xFFFF;

    QVFSection() = default;
    QVFSection(uint32_t offset, uint32_t length, bool compressed = false)
        : m_offset(offset), m_length(length), m_compressed(compressed ? 1 : 0)
    {
    }
    virtual ~QVFSection() = default;
    QVFSection(const QVFSection&) = default;
    QVFSection& operator=(const QVFSection&) = default;

    // Stores offset and length into a 6-byte destination and checks the stored bytes.
    // False when the length does not fit 16 bits or the read-back differs (both also asserted).
    bool Write(uint8_t* dest) const;
    // Sets offset and length from a 6-byte source; the compressed flag is untouched.
    void Read(const uint8_t* src);
    // Reads a stored section and asserts that offset and length equal this object's.
    bool Verify(const uint8_t* stored) const;

    uint32_t m_offset = 0;
    uint32_t m_length = 0;
    uint8_t m_compressed = 0;
};

#endif
