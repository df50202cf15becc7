#pragma once
// An input stream over bytes in memory (tests, generated inputs). It can be told to fail after a
// number of bytes, so readers can be tested against a failing source.

#include <cstddef>
#include <string>

#include "VyCommon/InputStream.h"

class InputStreamMemory : public InputStream {
public:
    explicit InputStreamMemory(std::string data, uint32_t chunk = 0xFFFFFFFFu) : m_data(std::move(data)), m_chunk(chunk)
    {
    }

    uint32_t Read(void* buffer, uint32_t size, uint32_t& bytesRead) override;
    uint32_t Flush() override { return kStreamOk; }
    uint32_t Mark() override { return kStreamOk; }
    uint32_t ResetToMark() override { return kStreamOk; }
    uint32_t Skip(uint32_t) override { return kStreamOk; }

    // From byte offset 'at' on, every read answers 'status' (e.g. 4).
    void FailAt(size_t at, uint32_t status)
    {
        m_failAt = at;
        m_failStatus = status;
    }
    size_t Position() const { return m_pos; }
    uint32_t ReadCalls() const { return m_readCalls; }

private:
    std::string m_data;
    size_t m_pos = 0;
    uint32_t m_chunk;
    size_t m_failAt = static_cast<size_t>(-1);
    uint32_t m_failStatus = kStreamError;
    uint32_t m_readCalls = 0;
};
