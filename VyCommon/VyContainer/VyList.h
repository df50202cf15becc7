// Doubly linked list of the common library; nodes come from VyPlex blocks.
//
//     VyList<int, int> l;
//     l.AddTail(1); l.AddHead(0);
//     for (VyPosition p = l.GetHeadPosition(); p;) { int& v = l.GetNext(p); ... }
#pragma once

#include <climits>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "Tailor/AssertionHandler.h"
#include "VyCommon/VyContainer/VyObject.h"
#include "VyCommon/VyContainer/VyPlex.h"

// Keeps values in a doubly linked chain of nodes carved from VyPlex blocks. The Add methods draw a
// node from NewNode and then link it; the Remove methods unlink a node first and then hand it to
// FreeNode, which recycles it through the free list. When the last value goes, FreeNode calls
// RemoveAll and every block is released, so an emptied list holds no memory. Positions are plain
// node pointers and stay valid until their node is removed. The list methods never use the lock
// pointer they inherit.
template <class VALUE, class ARG_VALUE = const VALUE&, class LOCK = NullLocking>
class VyListExtL : public VyObjectExtL<LOCK> {
public:
    struct Node {
        Node* pNext;
        Node* pPrev;
        // Raw bytes, so a node can sit on the free list without a live VALUE; NewNode constructs
        // the value here and FreeNode destroys it.
        alignas(VALUE) unsigned char storage[sizeof(VALUE)];
        VALUE& data() { return *std::launder(reinterpret_cast<VALUE*>(storage)); }
    };

    explicit VyListExtL(LOCK* locking = nullptr, int blockSize = 10) : VyObjectExtL<LOCK>(locking)
    {
        // A size below 1 would give NewNode a block without nodes, so 10 takes its place.
        if (blockSize < 1) {
            AssertionFailed("VyListExtL", 765);
            blockSize = 10;
        }
        m_nBlockSize = blockSize;
    }
    // A copied list would share nodes and blocks, and both destructors would free them.
    VyListExtL(const VyListExtL&) = delete;
    VyListExtL& operator=(const VyListExtL&) = delete;
    ~VyListExtL() override { RemoveAll(); }

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }

    VyPosition AddHead(ARG_VALUE value)
    {
        Node* n = NewNode(value, nullptr, m_pHead);
        if (m_pHead)
            m_pHead->pPrev = n;
        else
            m_pTail = n;
        m_pHead = n;
        return n;
    }

    VyPosition AddTail(ARG_VALUE value)
    {
        Node* n = NewNode(value, m_pTail, nullptr);
        if (m_pTail)
            m_pTail->pNext = n;
        else
            m_pHead = n;
        m_pTail = n;
        return n;
    }

    VALUE RemoveHead()
    {
        if (!m_pHead) {
            AssertionFailed("VyListExtL", 843);
            return VALUE();
        }
        Node* n = m_pHead;
        // The value has to leave the node before FreeNode, which destroys it and may free its
        // block.
        VALUE v(std::move(n->data()));
        m_pHead = n->pNext;
        if (m_pHead)
            m_pHead->pPrev = nullptr;
        else
            m_pTail = nullptr;
        FreeNode(n);
        return v;
    }

    VALUE RemoveTail()
    {
        if (!m_pTail) {
            AssertionFailed("VyListExtL", 843);
            return VALUE();
        }
        Node* n = m_pTail;
        VALUE v(std::move(n->data()));
        m_pTail = n->pPrev;
        if (m_pTail)
            m_pTail->pNext = nullptr;
        else
            m_pHead = nullptr;
        FreeNode(n);
        return v;
    }

    // The position must belong to this list. With a single node both end cases apply, so head and
    // tail become null before FreeNode runs.
    void RemoveAt(VyPosition position)
    {
        Node* n = static_cast<Node*>(position);
        if (!n) {
            AssertionFailed("VyListExtL", 647);
            return;
        }
        if (n == m_pHead)
            m_pHead = n->pNext;
        else
            n->pPrev->pNext = n->pNext;
        if (n == m_pTail)
            m_pTail = n->pPrev;
        else
            n->pNext->pPrev = n->pPrev;
        FreeNode(n);
    }

    // On an empty list the reference leads to a scratch value, so writes to it do not reach the
    // list.
    VALUE& GetHead()
    {
        if (!m_pHead) {
            AssertionFailed("VyListExtL", 191);
            return Dummy();
        }
        return m_pHead->data();
    }
    VALUE& GetTail()
    {
        if (!m_pTail) {
            AssertionFailed("VyListExtL", 191);
            return Dummy();
        }
        return m_pTail->data();
    }

    VyPosition GetHeadPosition() const { return m_pHead; }
    VyPosition GetTailPosition() const { return m_pTail; }
    Node* GetHeadNode() const { return m_pHead; }
    Node* GetTailNode() const { return m_pTail; }

    // Returns the value at position and moves position to the next node (null at the end).
    VALUE& GetNext(VyPosition& position) const
    {
        Node* n = static_cast<Node*>(position);
        // The position moves on before the caller uses the value, so a loop may keep the old
        // position, call GetNext and then remove the old node. The position passed in must not be
        // null.
        position = n->pNext;
        return n->data();
    }
    VALUE& GetPrev(VyPosition& position) const
    {
        Node* n = static_cast<Node*>(position);
        position = n->pPrev;
        return n->data();
    }
    VALUE& GetAt(VyPosition position) const { return static_cast<Node*>(position)->data(); }
    void SetAt(VyPosition position, ARG_VALUE value) { static_cast<Node*>(position)->data() = value; }

    // First node at or after startAfter's successor (from the head when null) holding value.
    VyPosition Find(ARG_VALUE value, VyPosition startAfter = nullptr) const
    {
        // In a list 5, 7, 5 a search for 5 gives the first node; passing that node as startAfter
        // gives the third.
        Node* n = startAfter ? static_cast<Node*>(startAfter)->pNext : m_pHead;
        for (; n; n = n->pNext)
            if (n->data() == value)
                return n;
        return nullptr;
    }

    void RemoveAll()
    {
        if constexpr (!std::is_trivially_destructible_v<VALUE>) {
            // Only linked nodes hold live values; those on the free list were destroyed by
            // FreeNode. The links lie outside the storage, so pNext is still readable after the
            // destructor call.
            for (Node* n = m_pHead; n; n = n->pNext)
                n->data().~VALUE();
        }
        m_nCount = 0;
        // The free list points into the blocks released below, so it must be cleared too. The
        // block size stays, and the list can be filled again.
        m_pHead = m_pTail = m_pFreeList = nullptr;
        VyPlex::FreeDataChain(m_pBlocks);
        m_pBlocks = nullptr;
    }

protected:
    // Copying the value comes first, so a copy constructor that throws leaves the list unchanged.
    // The caller must still set the neighbours' links and the head or tail.
    Node* NewNode(ARG_VALUE value, Node* prev, Node* next)
    {
        VALUE copy(value); // value may live in a node of this list
        if (!m_pFreeList) {
            VyPlex* block = VyPlex::Create(m_pBlocks, static_cast<size_t>(m_nBlockSize), sizeof(Node));
            Node* first = static_cast<Node*>(block->data());
            // Running backwards leaves the lowest address at the front of the free list: with 10
            // nodes, index 0 is handed out first and index 9 last.
            for (int i = m_nBlockSize - 1; i >= 0; --i) {
                Node* n = new (first + i) Node;
                n->pNext = m_pFreeList;
                m_pFreeList = n;
            }
        }
        if (!m_pFreeList)
            AssertionFailed("VyListExtL", 624);
        Node* n = m_pFreeList;
        m_pFreeList = n->pNext;
        if (m_nCount == INT_MAX)
            AssertionFailed("VyListExtL", 631);
        ++m_nCount;
        n->pPrev = prev;
        n->pNext = next;
        memset(n->storage, 0, sizeof(VALUE));
        new (n->storage) VALUE(std::move(copy));
        return n;
    }

    // The node must already be unlinked, otherwise RemoveAll would destroy its value a second
    // time. Callers must not touch the node afterwards, since its block may be gone.
    void FreeNode(Node* n)
    {
        n->data().~VALUE();
        n->pNext = m_pFreeList;
        m_pFreeList = n;
        --m_nCount;
        if (m_nCount < 0)
            AssertionFailed("VyListExtL", 647);
        if (m_nCount <= 0)
            RemoveAll();
    }

    static VALUE& Dummy()
    {
        static thread_local VALUE dummy{};
        // Resetting on each call discards what an earlier caller wrote. References from earlier
        // calls on the same thread name this same object.
        dummy = VALUE{};
        return dummy;
    }

    Node* m_pHead = nullptr;
    Node* m_pTail = nullptr;
    int m_nCount = 0;
    Node* m_pFreeList = nullptr;
    VyPlex* m_pBlocks = nullptr;
    int m_nBlockSize = 10;
};

template <class VALUE, class ARG_VALUE = const VALUE&, class LOCK = NullLocking>
class VyList : public VyListExtL<VALUE, ARG_VALUE, LOCK> {
public:
    explicit VyList(int blockSize = 10) : VyListExtL<VALUE, ARG_VALUE, LOCK>(nullptr, blockSize)
    {
        // Set in the body because the base is constructed before m_ownLocking.
        this->m_pLocking = &m_ownLocking;
    }
    // m_ownLocking is destroyed before the base destructor runs, so the pointer is cleared first.
    ~VyList() override { this->m_pLocking = nullptr; }

    // The pointer has to stay on the list's own member, so a replacement is refused with an
    // assertion.
    void SetLocking(LOCK*) override { AssertionFailed("VyList", 176); }

private:
    LOCK m_ownLocking;
};
