// Millisecond stop watch on the platform tick counter.
#pragma once

#include <cstdint>

#include "Platform/Platform.h"

class StopWatch {
public:
    StopWatch() { Start(); }
    virtual ~StopWatch() = default;

    // Restarts the watch and returns the start tick.
    uint32_t Start()
    {
        m_startTick = Platform::GetTickCount();
        return m_startTick;
    }
    // Milliseconds since the last start; unsigned, so a wrap of the tick counter is harmless.
    uint32_t Elapsed() const { return Platform::GetTickCount() - m_startTick; }
    uint32_t StartTick() const { return m_startTick; }

private:
    uint32_t m_startTick = 0;
};
