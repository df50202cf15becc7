// Reference-counting smart pointer of the common library. The count is atomic: pointers to one
// object may be copied and dropped on different threads (the object itself is not guarded; share
// only objects nobody changes any more). T must have a virtual destructor when deleted through a
// base.
//
//     VySmartPtr<Shape> p(new Circle);  VySmartPtr<Shape> q = p;  q->Draw();
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "Tailor/AssertionHandler.h"

template <class T> class VySmartPtr {
public:
    VySmartPtr() = default;
    explicit VySmartPtr(T* object)
    {
        if (object) {
            m_pCount = new std::atomic<int32_t>(1);
            m_pObject = object;
        }
    }
    VySmartPtr(const VySmartPtr& other) { Share(other); }
    // Moving hands the reference over: the count stays, `other` is empty afterwards.
    VySmartPtr(VySmartPtr&& other) noexcept { Swap(other); }
    virtual ~VySmartPtr() { Release(); }

    // The new reference is taken before the old one is dropped: `other` may be owned by the
    // object this pointer releases (node = node->next on the last reference to node).
    VySmartPtr& operator=(const VySmartPtr& other)
    {
        if (this == &other || (m_pObject == other.m_pObject && m_pCount == other.m_pCount))
            return *this;
        VySmartPtr kept(other);
        Swap(kept);
        return *this; // kept releases the old object
    }

    VySmartPtr& operator=(VySmartPtr&& other) noexcept
    {
        if (this != &other) {
            VySmartPtr kept(std::move(other));
            Swap(kept);
        }
        return *this;
    }

    // Drops the held object (deleted when this was the last reference) and takes a new one.
    void Reset(T* object = nullptr)
    {
        VySmartPtr kept(object);
        Swap(kept);
    }

    // Drops the held object, deleted when this was the last reference. The pointer is empty
    // before the object's destructor runs, which may reach this pointer again.
    void Release()
    {
        std::atomic<int32_t>* count = m_pCount;
        T* object = m_pObject;
        m_pCount = nullptr;
        m_pObject = nullptr;
        if (count && count->fetch_sub(1, std::memory_order_acq_rel) <= 1) {
            delete count;
            delete object;
        }
    }

    T* Get() const { return m_pObject; }
    T* operator->() const { return m_pObject; }
    T& operator*() const { return *m_pObject; }
    bool IsNull() const { return m_pObject == nullptr; }
    explicit operator bool() const { return m_pObject != nullptr; }
    int32_t GetCount() const { return m_pCount ? m_pCount->load(std::memory_order_relaxed) : 0; }

private:
    void Swap(VySmartPtr& other)
    {
        std::swap(m_pCount, other.m_pCount);
        std::swap(m_pObject, other.m_pObject);
    }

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
            m_pCount->fetch_add(1, std::memory_order_relaxed);
    }

    std::atomic<int32_t>* m_pCount = nullptr;
    T* m_pObject = nullptr;
};
