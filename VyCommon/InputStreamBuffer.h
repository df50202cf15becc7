#pragma once
// A buffered input stream with a read timeout over another input stream, and its ring buffer.

#include <cstdint>
#include <string>

#include "VyCommon/InputStream.h"

class RingBuffer {
public:
    explicit RingBuffer(uint32_t capacity);
    virtual ~RingBuffer();
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    bool IsEmpty() const { return m_read == m_write && !m_full; }
    bool IsFull() const { return m_full; }
    void Clear();
    uint32_t Capacity() const { return m_capacity; }
    uint32_t FreeSpace() const;
    uint32_t UsedBytes() const;
    // Contiguous free area at the write position (length 0 when full).
    void GetWriteRegion(uint8_t*& region, uint32_t& length);
    void CommitWrite(uint32_t n);
    uint32_t Peek(uint8_t* buffer, uint32_t n) const;
    uint32_t Skip(uint32_t n);
    uint32_t Read(uint8_t* buffer, uint32_t n);
    // Moves bytes up to and including the first 'delimiter' into 'out' (bytes beyond maxKeep in
    // 'out' are consumed but dropped, 'dropped' is then set). Returns the number of bytes
    // consumed; 'found' tells whether the delimiter was among them.
    uint32_t ReadUntil(uint8_t delimiter, std::string& out, size_t maxKeep, bool& found, bool& dropped);

private:
    uint32_t m_write = 0;
    uint32_t m_read = 0;
    uint32_t m_capacity;
    uint8_t* m_storage;
    bool m_full = false;
};

class InputStreamBuffer : public InputStream {
public:
    static constexpr uint32_t kDefaultTimeout = 1000;
    static constexpr uint32_t kSourceTimeout = 50;

    // The source is not owned.
    InputStreamBuffer(InputStream* source, uint32_t ringSize);
    ~InputStreamBuffer() override = default;

    uint32_t Read(void* buffer, uint32_t size, uint32_t& bytesRead) override;
    uint32_t Flush() override;
    void SetTimeout(uint32_t milliseconds) override;
    uint32_t GetTimeout() const override { return m_readTimeout; }
    uint32_t Abort() override { return m_source ? m_source->Abort() : kStreamOk; }

    // One byte; the fast path of the line readers (same result as Read of one byte).
    uint32_t ReadByte(uint8_t& byte, uint32_t& bytesRead)
    {
        if (!m_ring.IsEmpty()) {
            m_ring.Read(&byte, 1);
            bytesRead = 1;
            return kStreamOk;
        }
        return Read(&byte, 1, bytesRead);
    }

    // Appends one line (up to and including its line feed) to 'out', keeping at most maxKeep
    // bytes in 'out' ('dropped' is set when more came). The same bytes and statuses as reading
    // one byte at a time: returns kStreamOk when the line ended at a line feed, otherwise the
    // status of the read that delivered nothing (kStreamOk there becomes kStreamEndOfData).
    // 'bytes' counts the bytes of the line.
    uint32_t ReadLineInto(std::string& out, size_t maxKeep, bool& dropped, size_t& bytes);

private:
    uint32_t m_readTimeout = kDefaultTimeout;
    InputStream* m_source;
    RingBuffer m_ring;
};
