// The damage the tests of failed blocks ask for (Platform::TestDamage): a hook for a block
// writer's records that turns over every bit of the first byte of the first record it is given,
// once per writer, so that the record's read-back check fails as a damaged record would.
//
//     const DamageHook damage("routing");              // empty unless QVF_TEST_DAMAGE=routing
//     if (damage) damage(bytes, size);                 // before the record is read back
#ifndef QVF_TESTDAMAGE_H
#define QVF_TESTDAMAGE_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "Platform/Platform.h"

class DamageHook {
public:
    explicit DamageHook(const char* part)
    {
        if (Platform::TestDamage(part)) {
            auto once = std::make_shared<std::atomic<bool>>(false);
            m_hook = [once](uint8_t* bytes, uint32_t size) {
                if (size > 0 && !once->exchange(true))
                    bytes[0] = uint8_t(~bytes[0]);
            };
        }
    }
    explicit operator bool() const { return bool(m_hook); }
    void operator()(uint8_t* bytes, uint32_t size) const
    {
        if (m_hook)
            m_hook(bytes, size);
    }
    // The hook as a tamper function of the block writers (empty when there is no damage).
    const std::function<void(uint8_t*, uint32_t)>& Function() const { return m_hook; }

private:
    std::function<void(uint8_t*, uint32_t)> m_hook;
};

#endif
