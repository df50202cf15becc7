/*
 * Copies bytes out of a string in limited chunks, testing the failure offset before the end of
 * data.
 */
#include "VyCommon/InputStreamMemory.h"

#include <algorithm>
#include <cstring>

uint32_t InputStreamMemory::Read(void* buffer, uint32_t size, uint32_t& bytesRead)
{
    ++m_readCalls;
    bytesRead = 0;
    if (m_pos >= m_failAt)
        return m_failStatus;
    if (m_pos >= m_data.size())
        return kStreamEndOfData;
    size_t n = std::min<size_t>({size, m_chunk, m_data.size() - m_pos});
    // Cuts the read at the failure offset; the next call then reports it.
    if (m_failAt != static_cast<size_t>(-1))
        n = std::min(n, m_failAt - m_pos);
    std::memcpy(buffer, m_data.data() + m_pos, n);
    m_pos += n;
    bytesRead = static_cast<uint32_t>(n);
    return kStreamOk;
}
