/*
 * Abstract byte sink: derived classes must supply Write, while Idle does nothing and Commit
 * reports kStreamOk by default; a caller-set 32-bit word travels along.
 */
#pragma once
#include <cstdint>

#include "VyCommon/InputStream.h"

class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual uint32_t Write(const void* buffer, uint32_t size, uint32_t& bytesWritten) = 0;
    virtual void Idle() {}
    virtual uint32_t Commit() { return kStreamOk; }
    virtual uint32_t GetUserWord() const { return m_userWord; }
    virtual void SetUserWord(uint32_t word) { m_userWord = word; }

private:
    uint32_t m_userWord = 0;
};
