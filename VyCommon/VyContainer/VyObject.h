// Root of the containers and the locking policy every instance uses.
#pragma once

// The locking policy of the system: no state, locks nothing.
class NullLocking {};

template <class LOCK = NullLocking> class VyObjectExtL {
public:
    explicit VyObjectExtL(LOCK* locking = nullptr) : m_pLocking(locking) {}
    virtual ~VyObjectExtL() = default;
    virtual void SetLocking(LOCK* locking) { m_pLocking = locking; }
    virtual LOCK* GetLocking() const { return m_pLocking; }

protected:
    LOCK* m_pLocking;
};

// Position values of maps and lists: null = end; VY_BEFORE_START_POSITION = before the first.
typedef void* VyPosition;
#define VY_BEFORE_START_POSITION (reinterpret_cast<VyPosition>(~static_cast<unsigned long long>(0)))
