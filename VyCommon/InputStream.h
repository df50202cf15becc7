#pragma once
// Byte streams of the common library.
//
// Status codes of every stream operation (StreamStatus):
//   0 success, 1 failure (cannot create/open, out of memory on write), 4 error (a system call
//   failed, an empty path, an operation the stream does not support), 5 already open,
//   7 end of data (a read that delivered no bytes).

#include <cstdint>

enum StreamStatus : uint32_t {
    kStreamOk = 0,
    kStreamFailure = 1,
    kStreamError = 4,
    kStreamAlreadyOpen = 5,
    kStreamEndOfData = 7,
};

class InputStream {
public:
    virtual ~InputStream() = default;
    // Reads up to size bytes; bytesRead tells how many arrived.
    virtual uint32_t Read(void* buffer, uint32_t size, uint32_t& bytesRead) = 0;
    virtual uint32_t Flush() = 0;
    // Optional operations: a buffered stream refuses them with 4, a file accepts them with 0.
    virtual uint32_t Mark() { return kStreamError; }
    virtual uint32_t ResetToMark() { return kStreamError; }
    virtual uint32_t Skip(uint32_t /*bytes*/) { return kStreamError; }
    virtual void Idle() {}
    virtual void SetTimeout(uint32_t milliseconds) { m_timeout = milliseconds; }
    virtual uint32_t GetTimeout() const { return m_timeout; }
    // Stops a pending read of a device stream; a buffered stream forwards it to its source.
    virtual uint32_t Abort() { return kStreamOk; }

    // Reads one byte at a time until a line feed (kept), until size - 1 bytes are stored, until
    // Read fails (its status is returned) or delivers nothing. The text is zero-terminated; a
    // size of 1 or less gives an empty text (size 0: nothing is written).
    uint32_t ReadLine(char* buffer, uint32_t size, uint32_t& length);

protected:
    uint32_t m_timeout = 0;
};
