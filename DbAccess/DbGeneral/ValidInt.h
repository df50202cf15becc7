// An optional 32-bit value: the single-valued attributes of the feature proxies and the fields of
// the composite attribute readers. A new value is 0 and not present.
#pragma once

#include <cstdint>

class ValidInt {
public:
    ValidInt() = default;
    ValidInt(int32_t value, bool valid) : m_value(value), m_valid(valid) {}

    void Set(int32_t value)
    {
        m_value = value;
        m_valid = true;
    }
    void Clear()
    {
        m_value = 0;
        m_valid = false;
    }
    bool IsValid() const { return m_valid; }
    int32_t Value() const { return m_value; }

    int32_t m_value = 0;
    bool m_valid = false;
};
