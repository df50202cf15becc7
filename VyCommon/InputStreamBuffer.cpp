/*
 * Serves reads from a ring of bytes and asks the source stream only when the ring is empty. A
 * refill gets a contiguous free area from GetWriteRegion, lets the source write straight into it
 * and records the count with CommitWrite. ReadLineInto takes whole stretches from the ring and
 * calls Read for a single byte when a refill is due. The two ring indexes are equal both when it
 * is empty and when it is full; m_full tells these apart.
 */
#include "VyCommon/InputStreamBuffer.h"

#include <algorithm>
#include <cstring>

#include "VyCommon/StopWatch.h"
#include "VyCommon/Tracer.h"

RingBuffer::RingBuffer(uint32_t capacity) : m_capacity(capacity), m_storage(new uint8_t[capacity > 0 ? capacity : 1]) {}

RingBuffer::~RingBuffer()
{
    delete[] m_storage;
}

void RingBuffer::Clear()
{
    m_read = m_write = 0;
    m_full = false;
}

uint32_t RingBuffer::UsedBytes() const
{
    if (m_full)
        return m_capacity;
    // With capacity 8, m_read 6 and m_write 2 the data wraps: 8 - 6 + 2 = 4 bytes.
    return m_write >= m_read ? m_write - m_read : m_capacity - m_read + m_write;
}

uint32_t RingBuffer::FreeSpace() const
{
    return m_capacity - UsedBytes();
}

// Offers one contiguous piece, not all free space. With capacity 8, m_read 3 and m_write 6 it is 2
// bytes; once they are committed, m_write wraps to 0 and the next call offers the 3 bytes at the
// start.
void RingBuffer::GetWriteRegion(uint8_t*& region, uint32_t& length)
{
    region = m_storage + m_write;
    if (m_full || m_capacity == 0) {
        length = 0;
        return;
    }
    if (m_write >= m_read) {
        if (m_write == m_capacity) {
            region = m_storage;
            length = m_read;
        } else {
            length = m_capacity - m_write;
        }
    } else {
        length = m_read - m_write;
    }
}

void RingBuffer::CommitWrite(uint32_t n)
{
    if (m_capacity == 0)
        return;
    n = std::min(n, FreeSpace());
    if (n == 0)
        return;
    m_write = (m_write + n) % m_capacity;
    // At least one byte was added, so equal indexes can only mean full.
    if (m_write == m_read)
        m_full = true;
}

uint32_t RingBuffer::Peek(uint8_t* buffer, uint32_t n) const
{
    n = std::min(n, UsedBytes());
    const uint32_t first = std::min(n, m_capacity - m_read);
    std::memcpy(buffer, m_storage + m_read, first);
    if (n > first)
        std::memcpy(buffer + first, m_storage, n - first);
    return n;
}

uint32_t RingBuffer::Skip(uint32_t n)
{
    n = std::min(n, UsedBytes());
    if (m_capacity > 0)
        m_read = (m_read + n) % m_capacity;
    // Skipping nothing must leave a full ring marked full, or it would look empty.
    if (n > 0)
        m_full = false;
    return n;
}

uint32_t RingBuffer::Read(uint8_t* buffer, uint32_t n)
{
    // Peek returns the count it could copy, so exactly those bytes are removed.
    return Skip(Peek(buffer, n));
}

uint32_t RingBuffer::ReadUntil(uint8_t delimiter, std::string& out, size_t maxKeep, bool& found, bool& dropped)
{
    found = false;
    uint32_t consumed = 0;
    // Wrapped data takes two passes: the first stops at the end of the storage, where Skip wraps
    // m_read to 0.
    while (!found && !IsEmpty()) {
        // The contiguous used area from the read position.
        const uint32_t end = (m_write > m_read) ? m_write : m_capacity;
        const uint8_t* start = m_storage + m_read;
        uint32_t n = end - m_read;
        const void* hit = std::memchr(start, delimiter, n);
        if (hit) {
            n = static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - start) + 1;
            found = true;
        }
        const size_t room = out.size() < maxKeep ? maxKeep - out.size() : 0;
        const size_t keep = n < room ? n : room;
        out.append(reinterpret_cast<const char*>(start), keep);
        // Bytes beyond maxKeep are still consumed, so the next call starts after the delimiter.
        if (keep < n)
            dropped = true;
        Skip(n);
        consumed += n;
    }
    return consumed;
}

uint32_t InputStreamBuffer::ReadLineInto(std::string& out, size_t maxKeep, bool& dropped, size_t& bytes)
{
    bytes = 0;
    for (;;) {
        // This Read refills the ring and hands over its first byte; the next pass takes the rest
        // of the line from the ring.
        if (m_ring.IsEmpty()) {
            uint8_t byte = 0;
            uint32_t got = 0;
            const uint32_t status = Read(&byte, 1, got);
            // Success without a byte means the wait timed out; it is reported as the end of data.
            // Text already appended stays in out.
            if (status != kStreamOk || got == 0)
                return status == kStreamOk ? kStreamEndOfData : status;
            ++bytes;
            if (out.size() < maxKeep)
                out.push_back(static_cast<char>(byte));
            else
                dropped = true;
            if (byte == '\n')
                return kStreamOk;
            continue;
        }
        bool found = false;
        bytes += m_ring.ReadUntil('\n', out, maxKeep, found, dropped);
        if (found)
            return kStreamOk;
    }
}

InputStreamBuffer::InputStreamBuffer(InputStream* source, uint32_t ringSize) : m_source(source), m_ring(ringSize) {}

uint32_t InputStreamBuffer::Read(void* buffer, uint32_t size, uint32_t& bytesRead)
{
    bytesRead = 0;
    if (size == 0)
        return kStreamOk;
    if (!m_ring.IsEmpty()) {
        bytesRead = m_ring.Read(static_cast<uint8_t*>(buffer), size);
        Tracer::Trace(TRACE_MODULE_FILES, 15, "InputStreamBuffer::Read(): return %d bytes\n",
                      static_cast<int>(bytesRead));
        return kStreamOk;
    }
    if (m_source == nullptr)
        return kStreamError;
    uint8_t* region = nullptr;
    uint32_t length = 0;
    m_ring.GetWriteRegion(region, length);
    StopWatch watch;
    // A source that succeeds with no bytes is asked again until m_readTimeout has passed; it is
    // asked at least once.
    for (;;) {
        uint32_t got = 0;
        const uint32_t status = m_source->Read(region, length, got);
        if (status != kStreamOk)
            return status;
        got = std::min(got, length);
        Tracer::Trace(TRACE_MODULE_FILES, 15, "InputStreamBuffer::Read(): %d bytes read\n", static_cast<int>(got));
        m_ring.CommitWrite(got);
        if (got > 0 || watch.Elapsed() > m_readTimeout)
            break;
    }
    if (m_ring.IsEmpty())
        return kStreamOk; // the timeout passed without data
    bytesRead = m_ring.Read(static_cast<uint8_t*>(buffer), size);
    Tracer::Trace(TRACE_MODULE_FILES, 15, "InputStreamBuffer::Read(): return %d bytes\n", static_cast<int>(bytesRead));
    return kStreamOk;
}

uint32_t InputStreamBuffer::Flush()
{
    // Buffered bytes that were not yet read are discarded.
    m_ring.Clear();
    return m_source ? m_source->Flush() : kStreamOk;
}

void InputStreamBuffer::SetTimeout(uint32_t milliseconds)
{
    // The caller's value limits the waiting loop in Read, while the source gets the fixed
    // kSourceTimeout for its own reads.
    m_readTimeout = milliseconds;
    if (m_source)
        m_source->SetTimeout(kSourceTimeout);
}
