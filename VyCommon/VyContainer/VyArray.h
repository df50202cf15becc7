// Growable array of the common library.
//
// Growth: SetSize beyond the capacity grows by the fixed grow-by or, when that is 0, by one
// eighth of the current size clamped to 4..1024 elements (new capacity = max(newSize,
// capacity + step)). The capacity shrinks only through SetSize(0) / RemoveAll.
// Contract violations are reported through AssertionFailed("VyArrayExtL", line) and then
// handled without touching memory outside the array.
//
//     VyArray<int, int> a;
//     a.Add(5); a.SetAtGrow(10, 7); for (int i = 0; i < a.GetSize(); ++i) use(a[i]);
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "Tailor/AssertionHandler.h"
#include "VyCommon/VyContainer/VyObject.h"

// Array in one raw memory block where only the first m_nSize slots hold constructed elements.
// Changes of size or capacity go through SetSize, which picks the capacity, and AllocateTo, which
// moves, destroys and constructs elements; RemoveAt alone lowers the size by itself. The array
// methods pass the LOCK pointer along but do not lock through it, so callers have to do that
// themselves.
template <class T, class ARG_T = const T&, class LOCK = NullLocking> class VyArrayExtL : public VyObjectExtL<LOCK> {
public:
    // Receives the addresses of two elements, whichever way Sort works inside.
    typedef int (*CompareFunction)(const void*, const void*);

    explicit VyArrayExtL(LOCK* locking = nullptr) : VyObjectExtL<LOCK>(locking) {}
    VyArrayExtL(const VyArrayExtL& other) : VyObjectExtL<LOCK>(other.GetLocking()) { Copy(other); }
    ~VyArrayExtL() override { DestroyAndFree(); }

    int GetSize() const { return m_nSize; }
    int GetCount() const { return m_nSize; }
    int GetUpperBound() const { return m_nSize - 1; }
    int GetCapacity() const { return m_nMaxSize; }
    int GetGrowBy() const { return m_nGrowBy; }
    bool IsEmpty() const { return m_nSize == 0; }
    // The pointer holds only until the block is replaced, by a change of capacity or by sorting
    // elements that are not trivially copyable.
    T* GetData() { return m_pData; }
    const T* GetData() const { return m_pData; }

    T& operator[](int index)
    {
        if (index < 0 || index >= m_nSize) {
            AssertionFailed("VyArrayExtL", 166);
            // A write through this reference goes to a scratch element and is lost.
            return Dummy();
        }
        return m_pData[index];
    }
    const T& operator[](int index) const { return GetAt(index); }
    T& ElementAt(int index) { return (*this)[index]; }
    const T& GetAt(int index) const
    {
        if (index < 0 || index >= m_nSize) {
            AssertionFailed("VyArrayExtL", 146);
            return Dummy();
        }
        return m_pData[index];
    }

    void SetSize(int newSize, int growBy = -1)
    {
        // The default of -1 keeps the current grow-by; any other value is stored even when the
        // size is then rejected.
        if (growBy != -1)
            m_nGrowBy = growBy;
        if (newSize < 0) {
            AssertionFailed("VyArrayExtL", 345);
            return;
        }
        if (newSize == 0) {
            // Size 0 gives the block back, so the next growth starts again with an exact fit.
            AllocateTo(0, 0);
        } else if (m_pData == nullptr) {
            AllocateTo(newSize, newSize);
        } else if (newSize <= m_nMaxSize) {
            AllocateTo(newSize, m_nMaxSize);
        } else {
            int step = m_nGrowBy;
            if (step == 0) {
                // With size and capacity 100, SetSize(101) takes a step of 12 and allocates 112;
                // with both at 8 the step is raised from 1 to 4, giving 12.
                step = m_nSize / 8;
                step = step < 4 ? 4 : (step > 1024 ? 1024 : step);
            }
            // Added in 64 bits so that a capacity near the int limit does not overflow.
            const int64_t wanted = static_cast<int64_t>(m_nMaxSize) + step;
            int newMax = newSize > wanted ? newSize : static_cast<int>(wanted > INT32_MAX ? INT32_MAX : wanted);
            if (newMax < m_nMaxSize) {
                AssertionFailed("VyArrayExtL", 428);
                newMax = m_nMaxSize;
            }
            AllocateTo(newSize, newMax);
        }
    }

    void SetAt(int index, ARG_T value)
    {
        if (index < 0 || index >= m_nSize) {
            AssertionFailed("VyArrayExtL", 166);
            return;
        }
        m_pData[index] = value;
    }

    void SetAtGrow(int index, ARG_T value)
    {
        if (index < 0) {
            AssertionFailed("VyArrayExtL", 390);
            return;
        }
        if (index >= m_nSize) {
            T copy(value); // value may live inside this array
            // An index beyond the end also creates the slots in between: index 10 on an array of
            // one element gives size 11, with slots 1 to 9 zero-filled or default-constructed.
            SetSize(index + 1);
            m_pData[index] = std::move(copy);
            return;
        }
        m_pData[index] = value;
    }

    int Add(ARG_T value)
    {
        const int index = m_nSize;
        // The index equals the size, so this takes the growing branch. With the default grow-by,
        // adding to an empty array gives capacities 1, 5, 9 and so on.
        SetAtGrow(index, value);
        return index;
    }

    void RemoveAt(int index, int count = 1)
    {
        // The sum is formed in 64 bits, as index + count could overflow an int and slip past the
        // check.
        if (index < 0 || count < 0 || static_cast<int64_t>(index) + count > m_nSize) {
            AssertionFailed("VyArrayExtL", 528);
            return;
        }
        if (count == 0)
            return;
        const int moveCount = m_nSize - (index + count);
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (moveCount)
                memmove(static_cast<void*>(m_pData + index), m_pData + index + count,
                        static_cast<size_t>(moveCount) * sizeof(T));
        } else {
            // Move-assigns the tail downwards, then destroys the slots left over at the end:
            // removing 2 at index 1 from 5 elements moves slots 3 and 4 to 1 and 2 and destroys 3
            // and 4. The capacity stays.
            for (int i = 0; i < moveCount; ++i)
                m_pData[index + i] = std::move(m_pData[index + count + i]);
            for (int i = m_nSize - count; i < m_nSize; ++i)
                m_pData[i].~T();
        }
        m_nSize -= count;
    }

    void InsertAt(int index, ARG_T value, int count = 1)
    {
        if (index < 0 || count < 0) {
            AssertionFailed("VyArrayExtL", 618);
            return;
        }
        if (count == 0)
            return;
        // value may refer to an element of this array, which SetSize can relocate and the shift
        // below can overwrite.
        T copy(value);
        if (index < m_nSize) {
            const int oldSize = m_nSize;
            // The new slots are constructed here, so the shift can assign to them. Going from the
            // end keeps unread elements intact: with 4 elements, index 1 and count 2, slot 3 goes
            // to 5, 2 to 4, then 1 to 3.
            SetSize(m_nSize + count);
            // Move the tail back by count, from the end.
            for (int i = oldSize - 1; i >= index; --i)
                m_pData[i + count] = std::move(m_pData[i]);
        } else {
            // At or past the end nothing has to move; a gap before index is filled with default
            // elements.
            SetSize(index + count);
        }
        for (int i = 0; i < count; ++i)
            m_pData[index + i] = copy;
    }

    void InsertAt(int startIndex, const VyArrayExtL& other)
    {
        if (startIndex < 0) {
            AssertionFailed("VyArrayExtL", 619);
            return;
        }
        if (other.GetSize() == 0)
            return;
        VyArrayExtL copy;
        // Working from a copy allows an array to be inserted into itself.
        copy.Copy(other);
        // Opens the gap in one step, filled with the first element; the loop then puts the real
        // values in place.
        InsertAt(startIndex, copy.m_pData[0], copy.GetSize());
        for (int i = 0; i < copy.GetSize(); ++i)
            m_pData[startIndex + i] = copy.m_pData[i];
    }

    void RemoveAll() { SetSize(0); }

    void Copy(const VyArrayExtL& source)
    {
        LOCK* lock = source.GetLocking();
        if (&source == this)
            return;
        AdoptLocking(lock);
        // A capacity that is already large enough is kept, while an empty source frees the block.
        // The grow-by of the source is not taken over.
        SetSize(source.m_nSize);
        for (int i = source.m_nSize - 1; i >= 0; --i)
            m_pData[i] = source.m_pData[i];
    }

    VyArrayExtL& operator=(const VyArrayExtL& source)
    {
        Copy(source);
        return *this;
    }

    int Append(const VyArrayExtL& source)
    {
        const int oldSize = m_nSize;
        // Both sizes are read before SetSize, because appending an array to itself changes
        // source.m_nSize too: [1, 2] becomes [1, 2, 1, 2] and the result is 2.
        const int count = source.m_nSize;
        SetSize(m_nSize + count);
        for (int i = 0; i < count; ++i)
            m_pData[oldSize + i] = (&source == this) ? m_pData[i] : source.m_pData[i];
        return oldSize;
    }

    int Find(ARG_T value, int start = 0) const
    {
        // A negative start counts as 0, and a start past the end finds nothing.
        for (int i = start < 0 ? 0 : start; i < m_nSize; ++i)
            if (m_pData[i] == value)
                return i;
        return -1;
    }

    // Sorts in place with the C library's quick sort and the given comparison (not stable).
    // Elements that are not plain values are sorted through an array of their addresses.
    void Sort(CompareFunction compare)
    {
        if (m_nSize < 2 || !compare)
            return;
        if constexpr (std::is_trivially_copyable_v<T>) {
            // qsort swaps raw bytes, which is valid only for trivially copyable types.
            qsort(m_pData, static_cast<size_t>(m_nSize), sizeof(T), compare);
        } else {
            T** order = new T*[m_nSize];
            for (int i = 0; i < m_nSize; ++i)
                order[i] = m_pData + i;
            // qsort has no parameter for caller data, so the comparison reaches ComparePointers
            // through this per-thread variable.
            SortCompare() = compare;
            qsort(order, static_cast<size_t>(m_nSize), sizeof(T*), &ComparePointers);
            // Allocated with the full capacity, not just the size, so that m_nMaxSize stays true
            // for the new block.
            T* sorted = static_cast<T*>(::operator new(sizeof(T) * static_cast<size_t>(m_nMaxSize)));
            for (int i = 0; i < m_nSize; ++i)
                new (sorted + i) T(std::move(*order[i]));
            // Moved-from elements are still constructed objects and need their destructors before
            // the block is released.
            for (int i = 0; i < m_nSize; ++i)
                m_pData[i].~T();
            ::operator delete(static_cast<void*>(m_pData));
            m_pData = sorted;
            delete[] order;
        }
    }

    T* begin() { return m_pData; }
    T* end() { return m_pData + m_nSize; }
    const T* begin() const { return m_pData; }
    const T* end() const { return m_pData + m_nSize; }

protected:
    virtual void AdoptLocking(LOCK* lock) { this->m_pLocking = lock; }

    // Reallocation: capacity' = max(newCapacity, newSize); new elements zero-filled and
    // default-constructed, dropped ones destroyed; kept ones relocated into new storage.
    void AllocateTo(int newSize, int newCapacity)
    {
        int capacity = newCapacity > newSize ? newCapacity : newSize;
        T* storage = m_pData;
        // With an unchanged capacity the block stays, and elements are only dropped or constructed
        // in place.
        if (capacity != m_nMaxSize) {
            storage = capacity ? static_cast<T*>(::operator new(sizeof(T) * static_cast<size_t>(capacity))) : nullptr;
        }
        const int keep = newSize < m_nSize ? newSize : m_nSize;
        // Shrinking: destroy the dropped elements in place.
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (int i = newSize; i < m_nSize; ++i)
                m_pData[i].~T();
        }
        if (storage != m_pData) {
            if constexpr (std::is_trivially_copyable_v<T>) {
                if (keep > 0)
                    memcpy(static_cast<void*>(storage), m_pData, static_cast<size_t>(keep) * sizeof(T));
            } else {
                for (int i = 0; i < keep; ++i) {
                    new (storage + i) T(std::move(m_pData[i]));
                    m_pData[i].~T();
                }
            }
            ::operator delete(static_cast<void*>(m_pData));
            m_pData = storage;
        }
        // Growing: zero-fill, then construct.
        for (int i = m_nSize; i < newSize; ++i) {
            // Types with a trivial default constructor get no constructor call, so this is what
            // makes a new int 0.
            memset(static_cast<void*>(m_pData + i), 0, sizeof(T));
            if constexpr (!std::is_trivially_default_constructible_v<T>)
                new (m_pData + i) T();
        }
        // Stored last, because the loops above still need the old size to tell kept, dropped and
        // new slots apart.
        m_nMaxSize = capacity;
        m_nSize = newSize;
    }

    void DestroyAndFree()
    {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (int i = 0; i < m_nSize; ++i)
                m_pData[i].~T();
        }
        ::operator delete(static_cast<void*>(m_pData));
        m_pData = nullptr;
        m_nSize = m_nMaxSize = 0;
    }

    static T& Dummy()
    {
        static thread_local T dummy{};
        // Reset on each call, so a value written after an earlier bad index does not show up
        // again. The element is shared by all arrays of the same type on the thread.
        dummy = T{};
        return dummy;
    }
    static CompareFunction& SortCompare()
    {
        static thread_local CompareFunction f = nullptr;
        return f;
    }
    static int ComparePointers(const void* a, const void* b)
    {
        // qsort hands over addresses of entries in the pointer table; one dereference gives the
        // element addresses that the comparison expects.
        return SortCompare()(*static_cast<T* const*>(a), *static_cast<T* const*>(b));
    }

    T* m_pData = nullptr;
    int m_nSize = 0;
    int m_nMaxSize = 0;
    int m_nGrowBy = 0;
};

// Array that owns its lock policy: m_pLocking points to the member m_ownLocking from construction
// until destruction, whatever is copied into the array.
template <class T, class ARG_T = const T&, class LOCK = NullLocking>
class VyArray : public VyArrayExtL<T, ARG_T, LOCK> {
public:
    // The base is constructed before m_ownLocking exists, so it starts with null and the pointer
    // is set in the body.
    VyArray() : VyArrayExtL<T, ARG_T, LOCK>(nullptr) { this->m_pLocking = &m_ownLocking; }
    VyArray(const VyArray& other) : VyArrayExtL<T, ARG_T, LOCK>(nullptr)
    {
        this->m_pLocking = &m_ownLocking;
        this->Copy(other);
    }
    // m_ownLocking is destroyed before the base destructor runs, so the pointer is cleared first
    // and does not dangle there.
    ~VyArray() override { this->m_pLocking = nullptr; }

    VyArray& operator=(const VyArray& source)
    {
        this->Copy(source);
        return *this;
    }

    // The own policy cannot be replaced.
    void SetLocking(LOCK*) override { AssertionFailed("VyArray", 167); }

protected:
    // Called by Copy with the policy of the source. Taking that one over would tie this array to
    // the lifetime of another.
    void AdoptLocking(LOCK*) override { this->m_pLocking = &m_ownLocking; }

private:
    LOCK m_ownLocking;
};
