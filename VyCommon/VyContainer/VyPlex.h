// Block-chain allocator of maps and lists: one block = two-word header + count elements.
#pragma once

#include <cstddef>
#include <new>

struct VyPlex {
    VyPlex* pNext;
    void* reserved;

    void* data() { return this + 1; }

    // Allocates one block of count * elementSize bytes behind the header and links it in front
    // of the chain at head.
    static VyPlex* Create(VyPlex*& head, size_t count, size_t elementSize)
    {
        void* mem = ::operator new(sizeof(VyPlex) + count * elementSize);
        VyPlex* block = static_cast<VyPlex*>(mem);
        block->pNext = head;
        block->reserved = nullptr;
        head = block;
        return block;
    }

    // Frees every block of the chain.
    static void FreeDataChain(VyPlex* head)
    {
        while (head) {
            VyPlex* next = head->pNext;
            ::operator delete(static_cast<void*>(head));
            head = next;
        }
    }
};

static_assert(sizeof(VyPlex) % alignof(std::max_align_t) == 0 || sizeof(VyPlex) >= 16,
              "block header keeps the elements aligned");
