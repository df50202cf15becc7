// Reference-counting smart pointer of the common library (plain, not atomic, counts).
// T must have a virtual destructor when deleted through a base.
//
//     VySmartPtr<Shape> p(new Circle);  VySmartPtr<Shape> q = p;  q->Draw();
#pragma once

#include <cstdint>

#include "Tailor/AssertionHandler.h"

template <class T> class VySmartPtr {
public:
    VySmartPtr() = default;
    explicit VySmartPtr(T* object)
    {
        if (object) {
            m_pCount = new int32_t(1);
            m_pObject = object;
        }
    }
    VySmartPtr(const VySmartPtr& other) { Share(other); }
    virtual ~VySmartPtr() { Release(); }

    VySmartPtr& operator=(const VySmartPtr& other)
    {
        if (this == &other || (m_pObject == other.m_pObject && m_pCount == other.m_pCount))
            return *this;
        Release();
        Share(other);
        return *this;
    }

    // Drops the held object (deleted when this was the last reference) and takes a new one.
    void Reset(T* object = nullptr)
    {
        Release();
        if (object) {
            m_pCount = new int32_t(1);
            m_pObject = object;
        }
    }

    void Release()
    {
        if (m_pCount) {
            --*m_pCount;
            if (*m_pCount < 1) {
                delete m_pCount;
                delete m_pObject;
            }
        }
        m_pCount = nullptr;
        m_pObject = nullptr;
    }

    T* Get() const { return m_pObject; }
    T* operator->() const { return m_pObject; }
    T& operator*() const { return *m_pObject; }
    bool IsNull() const { return m_pObject == nullptr; }
    explicit operator bool() const { return m_pObject != nullptr; }
    int32_t GetCount() const { return m_pCount ? *m_pCount : 0; }

private:
    void Share(const VySmartPtr& other)
    {
        if (other.m_pObject && !other.m_pCount) {
            AssertionFailed("VySmartPtr", 154);
            m_pObject = nullptr;
            m_pCount = nullptr;
            return;
        }
        m_pObject = other.m_pObject;
        m_pCount = other.m_pCount;
        if (m_pCount)
            ++*m_pCount;
    }

    int32_t* m_pCount = nullptr;
    T* m_pObject = nullptr;
};
