// Critical sections of the common library: re-entrant mutexes with a scope guard.
#pragma once

#include <mutex>

class CriticalSection {
public:
    CriticalSection() = default;
    virtual ~CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }
    bool TryEnter() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

// Enters on construction, leaves on destruction.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection* section) : m_section(section)
    {
        if (m_section)
            m_section->Enter();
    }
    ~CriticalSectionGuard()
    {
        if (m_section)
            m_section->Leave();
    }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CriticalSection* m_section;
};

// The tracer's lock type; the same re-entrant section.
class TCriticalSection : public CriticalSection {};
