/*
 * Turns a list of named items into a byte-wise search tree and writes that tree as clusters of
 * index, data and reference nodes. The items are put in byte order first, because duplicate
 * detection and the grouping of children both look only at neighbours. Prepare then copies names
 * and node bytes into flat arrays, a builder fills slots that refer to these arrays by number, and
 * FinishBuild computes the sizes and hit counts that the exporter reads to place children. Node
 * views are small handles on a slot. A name left alone in its branch can be held as one chain
 * slot, whose levels exist only as views. Errors come back as a result with a text, or are
 * collected in an export state shared by nested exporters.
 */
#include "Export/Common/VariableKeyLengthIndex.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <memory>

#include "Export/Common/QVFOffsetArrayExporter.h"
#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexFormat.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/WorkerPool.h"

namespace onb = onbnameindex;

namespace {

// A name cut for a message.
std::string Shown(const char* name)
{
    // strnlen stops at the terminator or after 40 bytes, so the byte at s.size() may still be
    // read: it is the terminator, or the 41st byte of a longer name. A name of exactly 40 bytes is
    // therefore shown whole, one of 41 is cut and gets the dots.
    std::string s(name, strnlen(name, 40));
    if (name[s.size()] != 0)
        s += "...";
    return "'" + s + "'";
}

// A node at depth d was reached through the name byte at d - 1, and that is the position its key
// is taken from. The root has no such byte and uses 0, so depths 0 and 1 both give position 0.
uint32_t KeyPositionAt(uint32_t depth)
{
    return depth == 0 ? 0 : depth - 1;
}

// Large lists are worked on by threads of a pool of their own: a build may itself run as a task
// of the shared pool, and waiting there for more tasks of the same pool could wait for ever.
constexpr size_t kParallelFrom = 1 << 16;
// Null means that the work is done on the calling thread. That is the result for lists below
// kParallelFrom, and also for longer ones when MakeIndexBuildPool finds only one thread.
std::unique_ptr<WorkerPool> PoolFor(size_t count)
{
    return count >= kParallelFrom ? MakeIndexBuildPool(count) : nullptr;
}

} // namespace

// The result is null when there is nothing to share out, with at most one piece of work or one
// thread, so callers need a path without a pool. Otherwise the caller owns the pool.
std::unique_ptr<WorkerPool> MakeIndexBuildPool(size_t count)
{
    const unsigned threads = WorkerPool::ThreadCount();
    return count > 1 && threads > 1 ? std::make_unique<WorkerPool>(threads) : nullptr;
}

// ---- Items ---------------------------------------------------------------------------------

void VariableKeyLengthIndexItem::CreateEntryDataNode(uint32_t, std::vector<uint8_t>& node) const
{
    // If execution continues past the assertion, the emptied node makes PrepareChunk fail with a
    // message that names the item.
    ONB_ASSERT(false); // items without entry nodes are never built with top entries
    node.clear();
}

uint32_t VariableKeyLengthIndexItem::GetEntryPriority(uint32_t) const
{
    // If execution continues past the assertion, a priority of 0 ends the choice of top entries in
    // PrepareChunk, so the item gets none.
    ONB_ASSERT(false); // items without priorities are never built with top entries
    return 0;
}

int VariableKeyLengthIndexItem::CompareNames(const VariableKeyLengthIndexItem* a, const VariableKeyLengthIndexItem* b)
{
    const int c = std::strcmp(a->GetName(), b->GetName()); // compares as unsigned bytes
    // strcmp promises only the sign of its result, so it is reduced to exactly -1, 0 or 1 here.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Sorts the pointers in place by name. Prepare and PushGroups rely on this order: equal names must
// be neighbours, and names with a common prefix must form one unbroken range.
void SortIndexItems(std::vector<const VariableKeyLengthIndexItem*>& items)
{
    // The first 16 bytes, big-endian and padded with zeros, order the names as the bytes do; the
    // full comparison only settles equal prefixes.
    struct Keyed {
        uint64_t m_high;
        uint64_t m_low;
        const VariableKeyLengthIndexItem* m_item;
    };
    // The keys are held beside the pointers, so that most comparisons need not follow a pointer to
    // the name.
    std::vector<Keyed> keyed(items.size());
    const std::unique_ptr<WorkerPool> owned = PoolFor(keyed.size());
    WorkerPool* pool = owned.get();
    const size_t parts = pool ? pool->Threads() : 1;
    std::vector<size_t> bounds(parts + 1);
    // Part p covers bounds[p] up to, but not including, bounds[p + 1]. With 70000 items and 3
    // parts the bounds are 0, 23333, 46666 and 70000, so rounding leaves neither gap nor overlap.
    for (size_t p = 0; p <= parts; ++p)
        bounds[p] = keyed.size() * p / parts;
    const auto less = [](const Keyed& a, const Keyed& b) {
        if (a.m_high != b.m_high)
            return a.m_high < b.m_high;
        if (a.m_low != b.m_low)
            return a.m_low < b.m_low;
        // Reached for names that agree in their first 16 bytes, which includes equal names.
        // Shorter names that differ are settled before, as the zero padding sorts a prefix ahead
        // of its continuations.
        return VariableKeyLengthIndexItem::CompareNames(a.m_item, b.m_item) < 0;
    };
    const auto sortPart = [&](size_t p) {
        for (size_t i = bounds[p]; i < bounds[p + 1]; ++i) {
            const unsigned char* name = reinterpret_cast<const unsigned char*>(items[i]->GetName());
            // "abc" gives 0x6162630000000000 and 0: the first byte goes into the highest bits, so
            // comparing the numbers compares the bytes from left to right. The loop stops at the
            // terminator and does not read past a short name.
            uint64_t key[2] = {0, 0};
            for (int k = 0; k < 16 && name[k] != 0; ++k)
                key[k / 8] |= static_cast<uint64_t>(name[k]) << (8 * (7 - k % 8));
            keyed[i] = Keyed{key[0], key[1], items[i]};
        }
        // Stable, as the merges are: names that repeat keep their order whatever the thread count.
        std::stable_sort(keyed.begin() + long(bounds[p]), keyed.begin() + long(bounds[p + 1]), less);
    };
    if (parts <= 1) {
        sortPart(0);
    } else {
        // Sorted runs on the workers, then merged pairwise.
        std::vector<std::future<void>> done;
        // Each task writes only its own range of keyed, so the sorted runs need no lock. All of
        // them must be finished before the first merge round starts.
        for (size_t p = 0; p < parts; ++p)
            done.push_back(pool->Submit([&, p] { sortPart(p); }));
        for (auto& f : done)
            f.get();
        // The run length doubles in each round. With 6 parts, the first round merges 0 with 1, 2
        // with 3 and 4 with 5; the second merges 0-1 with 2-3 and leaves 4-5 alone; the third
        // merges 0-3 with 4-5.
        for (size_t width = 1; width < parts; width *= 2) {
            done.clear();
            for (size_t p = 0; p + width < parts; p += 2 * width) {
                // The last run may be shorter than width, so its end is limited to the last bound.
                // In the third round of 6 parts, p + 2 * width is 8 and becomes 6.
                const size_t lo = bounds[p], mid = bounds[p + width], hi = bounds[std::min(parts, p + 2 * width)];
                done.push_back(pool->Submit([&, lo, mid, hi] {
                    std::inplace_merge(keyed.begin() + long(lo), keyed.begin() + long(mid), keyed.begin() + long(hi), less);
                }));
            }
            // The next round merges ranges that this one produces, so it may not start while one
            // of them is still being merged.
            for (auto& f : done)
                f.get();
        }
    }
    // The pointers are written back only now, because the tasks read items while they build the
    // keys.
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = keyed[i].m_item;
}

// ---- Tree storage --------------------------------------------------------------------------

namespace {

// Runs work(begin, end, chunk) over [0, count) in chunks: on the shared worker pool for large
// counts, else at once on this thread. Result: the number of chunks.
size_t ChunkCount(const WorkerPool* pool)
{
    // Callers size their per-chunk arrays with this function and ForChunks numbers its chunks by
    // it, so both have to be given the same pool.
    return pool ? 4 * size_t(pool->Threads()) : 1;
}

// Chunk c ends where chunk c + 1 begins, as both bounds come from the same formula, and the last
// chunk ends at count. Tasks hold a reference to work, which stays valid because the function
// waits for them before it returns. A chunk can be empty when count is smaller than the number of
// chunks.
template <class Work> size_t ForChunks(WorkerPool* pool, size_t count, Work work)
{
    const size_t chunks = ChunkCount(pool);
    if (chunks == 1) {
        work(size_t(0), count, size_t(0));
        return 1;
    }
    std::vector<std::future<void>> done;
    done.reserve(chunks);
    for (size_t c = 0; c < chunks; ++c)
        done.push_back(pool->Submit([&work, count, chunks, c] { work(count * c / chunks, count * (c + 1) / chunks, c); }));
    for (auto& f : done)
        f.get();
    return chunks;
}

// What one chunk of items made: their data nodes and top-entry nodes, and its first fault.
struct PreparedChunk {
    // The data nodes of the chunk's items, back to back. Their borders are known only through
    // m_sizes.
    std::vector<uint8_t> m_data;
    std::vector<uint32_t> m_sizes; // per item
    std::vector<uint32_t> m_hits;  // per item
    // Top-entry nodes, back to back in item order. m_topSizes and m_topPriorities have one element
    // per node here, while m_topCounts tells how many of them belong to each item.
    std::vector<uint8_t> m_topData;
    std::vector<uint32_t> m_topSizes;
    std::vector<int32_t> m_topPriorities;
    std::vector<uint8_t> m_topCounts; // per item
    // SIZE_MAX stands for no fault. Otherwise the arrays of the chunk are incomplete and must not
    // be used.
    size_t m_faultItem = SIZE_MAX;
    std::string m_fault;
};

// The test for an empty node has to come first, as the kind is read from the node's bytes.
bool IsDataNode(const std::vector<uint8_t>& node)
{
    return !node.empty() && onb::Kind(node.data()) == onb::kDataNode;
}

// Writes to nothing but out, so chunks can run side by side. It returns at the first fault and
// leaves out half filled; Prepare looks at the fault before it reads the arrays.
void PrepareChunk(const std::vector<const VariableKeyLengthIndexItem*>& sorted, size_t begin, size_t end,
                  bool topEntries, uint32_t maxTops, PreparedChunk& out)
{
    std::vector<uint8_t> node;
    std::vector<VariableKeyLengthIndexItemEntryReference> refs;
    out.m_sizes.reserve(end - begin);
    out.m_hits.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) {
        const VariableKeyLengthIndexItem* item = sorted[i];
        node.clear();
        item->CreateDataNode(node);
        if (!IsDataNode(node)) {
            out.m_faultItem = i;
            out.m_fault = "the data node of " + Shown(item->GetName()) +
                          (node.empty() ? " is empty" : " does not begin as a data node");
            return;
        }
        out.m_data.insert(out.m_data.end(), node.begin(), node.end());
        out.m_sizes.push_back(static_cast<uint32_t>(node.size()));
        // An item's own hit count is its number of entries; it is later summed up the tree and
        // written into references.
        out.m_hits.push_back(item->GetEntryCount());
        if (!topEntries)
            continue;
        // The item's best-ranked entries, each data node once.
        refs.clear();
        const uint32_t entries = item->GetEntryCount();
        for (uint32_t e = 0; e < entries; ++e)
            refs.push_back({static_cast<uint32_t>(i), e, static_cast<int32_t>(item->GetEntryPriority(e))});
        // By descending priority, equal ones in entry order (few entries: sorted in place).
        const auto higher = [](const auto& a, const auto& b) { return a.m_priority > b.m_priority; };
        // The swap happens only for a strictly higher priority, so equal entries do not pass each
        // other and both branches give the same order.
        if (refs.size() <= 16) {
            for (size_t k = 1; k < refs.size(); ++k)
                for (size_t j = k; j > 0 && higher(refs[j], refs[j - 1]); --j)
                    std::swap(refs[j], refs[j - 1]);
        } else {
            std::stable_sort(refs.begin(), refs.end(), higher);
        }
        // Marks where this item's top entries begin, so that repeats are looked for within the
        // item only. Equal nodes of different items are dealt with in CollectTopEntries.
        const size_t firstTop = out.m_topSizes.size();
        const size_t firstByte = out.m_topData.size();
        uint8_t count = 0;
        // Repeats do not use up a place. With maxTops at 3 and priorities 9, 7, 6, 5, where the
        // first two nodes have equal bytes, the nodes with 9, 6 and 5 are kept. A repeat that is
        // dropped never had the higher priority, since the entries come in descending order.
        for (const auto& ref : refs) {
            if (count >= maxTops || ref.m_priority == 0)
                break;
            node.clear();
            item->CreateEntryDataNode(ref.m_entry, node);
            if (!IsDataNode(node)) {
                out.m_faultItem = i;
                out.m_fault = "the entry data node " + std::to_string(ref.m_entry) + " of " + Shown(item->GetName()) +
                              (node.empty() ? " is empty" : " does not begin as a data node");
                return;
            }
            bool repeated = false;
            // Moves through m_topData in step with k by adding the sizes passed, because the nodes
            // are stored without separators.
            size_t at = firstByte;
            for (size_t k = firstTop; k < out.m_topSizes.size() && !repeated; ++k) {
                repeated = out.m_topSizes[k] == node.size() &&
                           std::memcmp(&out.m_topData[at], node.data(), node.size()) == 0;
                at += out.m_topSizes[k];
            }
            if (repeated)
                continue;
            out.m_topData.insert(out.m_topData.end(), node.begin(), node.end());
            out.m_topSizes.push_back(static_cast<uint32_t>(node.size()));
            out.m_topPriorities.push_back(ref.m_priority);
            ++count;
        }
        // Added even when it is 0: Prepare needs exactly one count per item to give the record
        // numbers to the right items.
        out.m_topCounts.push_back(count);
    }
}

} // namespace

// Sizes are compared first, so memcmp never reads beyond the shorter record.
bool VariableKeyLengthTree::SameRecordBytes(uint32_t a, uint32_t b) const
{
    const uint32_t size = RecordSize(a);
    return size == RecordSize(b) && std::memcmp(RecordData(a), RecordData(b), size) == 0;
}

// Loads the tree's flat arrays from a list that is already in byte order; a builder can run only
// after it has returned true. On false, error holds the reason and the arrays are partly filled.
// Equal names are refused unless repeatedNames is set. Without topEntries the arrays for top
// entries stay empty.
bool VariableKeyLengthTree::Prepare(const std::vector<const VariableKeyLengthIndexItem*>& sorted, bool topEntries,
                                    std::string& error, bool repeatedNames)
{
    const size_t n = sorted.size();
    const std::unique_ptr<WorkerPool> pool = PoolFor(n);
    m_slots.clear();
    // A tree of n names has fewer than 2n nodes (top entries aside).
    m_slots.reserve(2 * n);
    m_itemCount = static_cast<uint32_t>(n);

    // Names, one after another.
    m_nameStart.assign(n + 1, 0);
    // The length of name i is parked in element i + 1, so each chunk writes its own elements. A
    // length beyond 32 bits is held at the maximum instead of wrapping round to a small one that
    // would pass the check below.
    ForChunks(pool.get(), n, [&](size_t begin, size_t end, size_t) {
        for (size_t i = begin; i < end; ++i)
            m_nameStart[i + 1] = static_cast<uint32_t>(std::min<size_t>(std::strlen(sorted[i]->GetName()), UINT32_MAX));
    });
    uint64_t total = 0;
    // Turns the parked lengths into start offsets in the same array. Element i + 1 is read before
    // the next pass overwrites it. Lengths 3 and 5 become the starts 0 and 4 and the end 10, as
    // each name also takes its terminator.
    for (size_t i = 0; i < n; ++i) {
        const uint32_t length = m_nameStart[i + 1];
        if (length > kMaxNameLength) {
            error = "name " + Shown(sorted[i]->GetName()) + " has " + std::to_string(length) + " bytes, more than " +
                    std::to_string(kMaxNameLength);
            return false;
        }
        m_nameStart[i] = static_cast<uint32_t>(total);
        total += length + 1;
        // Checked after each name, so no start that has been cut to 32 bits is ever stored.
        if (total > UINT32_MAX) {
            error = "the names take more than 4 GB";
            return false;
        }
    }
    m_nameStart[n] = static_cast<uint32_t>(total);
    m_names.resize(total);
    // The terminator is copied too. PushGroups and the builders recognise the end of a name by
    // this zero byte.
    ForChunks(pool.get(), n, [&](size_t begin, size_t end, size_t) {
        for (size_t i = begin; i < end; ++i)
            std::memcpy(&m_names[m_nameStart[i]], sorted[i]->GetName(), GetNameLength(uint32_t(i)) + 1);
    });
    // One cell per chunk, so the workers need no lock.
    std::vector<size_t> twice(ChunkCount(pool.get()), SIZE_MAX);
    ForChunks(pool.get(), n, [&](size_t begin, size_t end, size_t chunk) {
        // Compares each name with the one before it, even if that one belongs to the previous
        // chunk; a pair that lies across a chunk border is found this way. Only index 0 has no
        // predecessor.
        for (size_t i = std::max<size_t>(begin, 1); i < end && twice[chunk] == SIZE_MAX; ++i) {
            const uint32_t length = GetNameLength(uint32_t(i));
            if (length == GetNameLength(uint32_t(i - 1)) && std::memcmp(GetName(uint32_t(i - 1)), GetName(uint32_t(i)), length) == 0)
                twice[chunk] = i;
        }
    });
    // Chunks are visited in item order and each stopped at its first find, so the name reported
    // does not depend on the number of threads.
    for (size_t i : twice)
        if (i != SIZE_MAX && !repeatedNames) {
            error = "name " + Shown(GetName(uint32_t(i))) + " occurs twice";
            return false;
        }

    // Data nodes and top-entry nodes, chunk by chunk, then put together in item order.
    std::vector<PreparedChunk> chunks(ChunkCount(pool.get()));
    ForChunks(pool.get(), n, [&](size_t begin, size_t end, size_t chunk) {
        PrepareChunk(sorted, begin, end, topEntries, kMaxTopEntries, chunks[chunk]);
    });
    uint64_t dataBytes = 0, tops = 0;
    // As the chunks follow item order, the fault reported is the one of the lowest faulty item.
    for (const PreparedChunk& c : chunks) {
        if (c.m_faultItem != SIZE_MAX) {
            error = c.m_fault;
            return false;
        }
        dataBytes += c.m_data.size() + c.m_topData.size();
        tops += c.m_topSizes.size();
    }
    // Record starts are 32-bit offsets into m_data, so the total is tested before any of them is
    // computed.
    if (dataBytes > UINT32_MAX) {
        error = "the data nodes take more than 4 GB";
        return false;
    }
    m_data.clear();
    m_data.reserve(static_cast<size_t>(dataBytes));
    m_recordStart.clear();
    m_recordStart.reserve(n + tops + 1);
    m_itemHits.clear();
    m_itemHits.reserve(n);
    // All item data nodes come before all top-entry nodes. Record i is thus the data node of item
    // i for i below n, and the top entries take the numbers from n on.
    for (const PreparedChunk& c : chunks) {
        m_data.insert(m_data.end(), c.m_data.begin(), c.m_data.end());
        m_itemHits.insert(m_itemHits.end(), c.m_hits.begin(), c.m_hits.end());
    }
    uint32_t at = 0;
    for (const PreparedChunk& c : chunks)
        for (uint32_t size : c.m_sizes) {
            m_recordStart.push_back(at);
            at += size;
        }
    m_topFirst.clear();
    m_topCount.clear();
    m_topPriority.clear();
    if (topEntries) {
        m_topFirst.reserve(n);
        m_topCount.reserve(n);
        m_topPriority.reserve(tops);
        // With two items that have 2 and 1 top entries, records 0 and 1 are their data nodes,
        // records 2 and 3 belong to the first item and record 4 to the second; m_topFirst becomes
        // 2, 4. An item without top entries gets the number that the next one starts with, and a
        // count of 0.
        uint32_t record = static_cast<uint32_t>(n);
        for (const PreparedChunk& c : chunks) {
            m_data.insert(m_data.end(), c.m_topData.begin(), c.m_topData.end());
            for (uint32_t size : c.m_topSizes) {
                m_recordStart.push_back(at);
                at += size;
            }
            m_topPriority.insert(m_topPriority.end(), c.m_topPriorities.begin(), c.m_topPriorities.end());
            for (uint8_t count : c.m_topCounts) {
                m_topFirst.push_back(record);
                m_topCount.push_back(count);
                record += count;
            }
        }
    }
    // The end of the last record closes the list, so a record's size can be taken from the start
    // that follows it.
    m_recordStart.push_back(at);
    return true;
}

// Writes up to kMaxTopEntries record numbers to records, best first, and returns how many. The
// array must have room for that many.
uint32_t VariableKeyLengthTree::CollectTopEntries(uint32_t first, uint32_t last, uint32_t depth,
                                                  uint32_t* records) const
{
    // The best 3 distinct data nodes among the items' own best ones: ordered by descending
    // priority, equal priorities in the order of the items (and of their entries).
    struct Chosen {
        uint32_t m_record;
        int32_t m_priority;
        uint64_t m_order;
    };
    Chosen chosen[kMaxTopEntries];
    uint32_t count = 0;
    const auto before = [](const Chosen& a, const Chosen& b) {
        return a.m_priority != b.m_priority ? a.m_priority > b.m_priority : a.m_order < b.m_order;
    };
    // Insertion sort over the few chosen entries. It runs after each change, so the last element
    // is the weakest one whenever a new candidate is judged.
    const auto settle = [&]() {
        for (uint32_t k = 1; k < count; ++k)
            for (uint32_t j = k; j > 0 && before(chosen[j], chosen[j - 1]); --j)
                std::swap(chosen[j], chosen[j - 1]);
    };
    for (uint32_t item = first; item < last; ++item) {
        // A name that ends at this depth is skipped: it does not continue below the node, and its
        // own data node is a direct child there. An empty m_topCount means that the tree was
        // prepared without top entries.
        if (m_topCount.empty() || m_topCount[item] == 0 || GetNameLength(item) == depth)
            continue;
        for (uint32_t j = 0; j < m_topCount[item]; ++j) {
            const uint32_t record = m_topFirst[item] + j;
            // The order number puts the item above the two bits for the entry: entry 2 of item 5
            // gets 5 * 4 + 2 = 22, which lies before entry 0 of item 6 with 24.
            const Chosen c{record, TopPriority(record), (static_cast<uint64_t>(item) << 2) | j};
            int same = -1;
            for (uint32_t k = 0; k < count && same < 0; ++k)
                if (SameRecordBytes(chosen[k].m_record, record))
                    same = static_cast<int>(k);
            // The same bytes may be chosen only once, so a repeat can raise the priority of the
            // place it already has but never takes a second one. On a tie the earlier one stays.
            if (same >= 0) {
                if (c.m_priority > chosen[same].m_priority) {
                    chosen[same] = c;
                    settle();
                }
            } else if (count < kMaxTopEntries) {
                chosen[count++] = c;
                settle();
            } else if (c.m_priority > chosen[count - 1].m_priority) {
                // The weakest entry gives way only to a strictly higher priority. With 9, 6 and 4
                // chosen, a new 7 replaces the 4 and settles to 9, 7, 6, while a new 4 changes
                // nothing.
                chosen[count - 1] = c;
                settle();
            }
        }
    }
    for (uint32_t k = 0; k < count; ++k)
        records[k] = chosen[k].m_record;
    return count;
}

// The new slots are consecutive and lie behind all existing ones, so children have higher numbers
// than their parent, on which FinishBuild depends. Growing may move the array, so slots have to be
// remembered by number and not by reference across this call.
uint32_t VariableKeyLengthTree::AddSlots(uint32_t count)
{
    const uint32_t first = static_cast<uint32_t>(m_slots.size());
    m_slots.resize(m_slots.size() + count);
    return first;
}

// The children are described only by the first slot and a count, so they must come from a single
// AddSlots call.
void VariableKeyLengthTree::SetIndexSlot(uint32_t slot, uint32_t firstChild, uint32_t childCount, uint32_t keyPosition,
                                         uint8_t keyByte)
{
    Slot& s = m_slots[slot];
    s.m_ref = firstChild;
    s.m_count = static_cast<uint16_t>(childCount);
    s.m_keyPos = keyPosition;
    s.m_keyByte = keyByte;
    s.m_flags = kIndexSlot;
}

// A terminal slot holds a top entry. Its key byte is the fixed kTopEntryKey, and the keyByte
// argument is ignored.
void VariableKeyLengthTree::SetDataSlot(uint32_t slot, uint32_t record, uint32_t keyPosition, uint8_t keyByte,
                                        bool terminal)
{
    Slot& s = m_slots[slot];
    s.m_ref = record;
    s.m_count = 0;
    s.m_keyPos = keyPosition;
    s.m_keyByte = terminal ? onb::kTopEntryKey : keyByte;
    s.m_flags = static_cast<uint8_t>(kDataSlot | (terminal ? kTerminalFlag : 0));
}

// One slot stands for a whole run of index nodes down to the end of a single name, with the data
// node below them. m_keyPos holds the depth of the first level here, not a key position, and m_ref
// an item instead of a record.
void VariableKeyLengthTree::SetChainSlot(uint32_t slot, uint32_t item, uint32_t depth)
{
    Slot& s = m_slots[slot];
    s.m_ref = item;
    s.m_count = 0;
    s.m_keyPos = depth;
    s.m_keyByte = 0;
    s.m_flags = kChainSlot;
}

// Works from the bottom up: it starts with the data node and wraps one index node round it per
// level. For a name of length 5 and depth 3 the loop runs twice, for the nodes at depths 4 and 3.
// At depth equal to length only the data node's size remains.
uint32_t VariableKeyLengthTree::ChainLevelSize(uint32_t slot, uint32_t depth) const
{
    const uint32_t item = m_slots[slot].m_ref;
    const uint32_t length = GetNameLength(item);
    const uint32_t tops = GetItemTopCount(item);
    uint64_t topBytes = 0;
    for (uint32_t j = 0; j < tops; ++j)
        topBytes += RecordSize(m_topFirst[item] + j);
    uint64_t size = RecordSize(item);
    for (uint32_t level = length; level > depth; --level) {
        const uint64_t n = tops + 1;
        const uint64_t all = onb::kEntrySize * n + topBytes + size;
        // The exporter's own rule: if entries and children exceed the cluster limit together, the
        // children move out and the node keeps one entry and one reference per child. The size can
        // therefore shrink from one level to the next one up.
        size = all <= kStandardClusterLimit ? all : (onb::kEntrySize + onb::kReferenceSize) * n;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
}

uint32_t VariableKeyLengthTree::ChainLevelHits(uint32_t slot, uint32_t depth) const
{
    const uint32_t item = m_slots[slot].m_ref;
    // Each index level repeats the top entries, and each of them counts as one hit. With 10 hits
    // of its own, 2 top entries, length 6 and depth 4, the item gives 10 + 2 * 2 = 14.
    const uint64_t hits =
        m_itemHits[item] + static_cast<uint64_t>(GetItemTopCount(item)) * (GetNameLength(item) - depth);
    return static_cast<uint32_t>(std::min<uint64_t>(hits, UINT32_MAX));
}

// Must run after the builder and before sizes or hits are asked for. It also drops any cluster
// marks left from before.
void VariableKeyLengthTree::FinishBuild()
{
    const size_t n = m_slots.size();
    m_sizeCache.assign(n, 0);
    m_hitCache.assign(n, 0);
    m_clusterFlags.assign(n, 0);
    m_chainRoots.clear();
    // Goes from the last slot to the first. Children have higher numbers than their parent, so
    // their sizes and hits are ready when the parent adds them up, without recursion.
    for (size_t i = n; i-- > 0;) {
        const Slot& s = m_slots[i];
        switch (Kind(static_cast<uint32_t>(i))) {
        case kDataSlot:
            m_sizeCache[i] = RecordSize(s.m_ref);
            m_hitCache[i] = RecordHits(s.m_ref);
            break;
        case kChainSlot:
            m_sizeCache[i] = ChainLevelSize(static_cast<uint32_t>(i), s.m_keyPos);
            m_hitCache[i] = ChainLevelHits(static_cast<uint32_t>(i), s.m_keyPos);
            break;
        default: {
            uint64_t t = 0, hits = 0;
            for (uint32_t c = 0; c < s.m_count; ++c) {
                t += m_sizeCache[s.m_ref + c];
                hits += m_hitCache[s.m_ref + c];
            }
            const uint64_t h = uint64_t(onb::kEntrySize) * s.m_count;
            // Has to agree with the choice in the standard exporter's VisitIndexNode; otherwise a
            // node would be given less room than it then takes.
            const uint64_t size = h + t <= kStandardClusterLimit ? h + t : h + uint64_t(onb::kReferenceSize) * s.m_count;
            // Sums are made in 64 bits and held at the 32-bit maximum, so a huge subtree cannot
            // wrap round and look small.
            m_sizeCache[i] = static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
            m_hitCache[i] = static_cast<uint32_t>(std::min<uint64_t>(hits, UINT32_MAX));
            break;
        }
        }
    }
}

uint32_t VariableKeyLengthTree::ChainDepth(const VariableKeyLengthTreeNode& node) const
{
    // Level 0 is the view made from the slot itself and takes the depth stored there. Other views
    // store depth + 1, so that 0 stays free for this meaning: level 5 is depth 4.
    return node.m_level == 0 ? m_slots[node.m_slot].m_keyPos : node.m_level - 1;
}

VariableKeyLengthTreeNode VariableKeyLengthTree::ChainView(uint32_t slot, uint32_t depth, uint32_t sub) const
{
    // The first level of a chain has one form only, with level 0. Cluster marks are looked up by a
    // view's identity, so two forms of the same node would not find each other's marks.
    if (sub == 0 && depth == m_slots[slot].m_keyPos)
        return VariableKeyLengthTreeNode(this, slot, 0, 0);
    return VariableKeyLengthTreeNode(this, slot, depth + 1, sub);
}

uint32_t VariableKeyLengthTree::ChainRecord(const VariableKeyLengthTreeNode& node) const
{
    const uint32_t item = m_slots[node.m_slot].m_ref;
    // Sub numbers count the top entries from 1, and 0 stands for the item's own data node. The
    // result is of use only for views that are data nodes.
    return node.m_sub > 0 ? m_topFirst[item] + node.m_sub - 1 : GetItemRecord(item);
}

// Hands out all remaining levels of a chain at once, so that a caller need not step through the
// views. It returns false for anything but an index level of a chain in this tree. The pointers in
// levels lead to storage of the tree and hold only while that is unchanged.
bool VariableKeyLengthTree::GetChainLevels(const VariableKeyLengthTreeNode& node, ChainLevels& levels) const
{
    if (node.m_tree != this || Kind(node.m_slot) != kChainSlot || node.m_sub != 0)
        return false;
    const uint32_t item = m_slots[node.m_slot].m_ref;
    levels.m_depth = ChainDepth(node);
    levels.m_length = GetNameLength(item);
    // At the end of the name there is only the data node, with no index level left to describe.
    if (levels.m_depth >= levels.m_length)
        return false;
    levels.m_name = GetName(item);
    levels.m_topCount = GetItemTopCount(item);
    for (uint32_t j = 0; j < levels.m_topCount; ++j) {
        levels.m_topData[j] = RecordData(m_topFirst[item] + j);
        levels.m_topSize[j] = RecordSize(m_topFirst[item] + j);
    }
    levels.m_data = RecordData(item);
    levels.m_dataSize = RecordSize(item);
    levels.m_holdsClusterRoots = ChainHoldsClusterRoots(node.m_slot);
    return true;
}

uint32_t VariableKeyLengthTree::GetSubtreeSize(const VariableKeyLengthTreeNode& node) const
{
    if (Kind(node.m_slot) != kChainSlot)
        return m_sizeCache[node.m_slot];
    // Just the first level of a chain is cached. Deeper levels are computed again on each call, in
    // time that grows with the rest of the name.
    if (node.m_level == 0)
        return m_sizeCache[node.m_slot];
    if (node.m_sub > 0)
        return RecordSize(ChainRecord(node));
    return ChainLevelSize(node.m_slot, ChainDepth(node));
}

uint32_t VariableKeyLengthTree::GetHitCount(const VariableKeyLengthTreeNode& node) const
{
    if (Kind(node.m_slot) != kChainSlot || node.m_level == 0)
        return m_hitCache[node.m_slot];
    // A top entry stands for a single entry of its item.
    if (node.m_sub > 0)
        return 1;
    return ChainLevelHits(node.m_slot, ChainDepth(node));
}

// Counts reserved capacity, not just the elements in use. The chain roots are included with a flat
// 32 bytes each, as their container does not report what it occupies.
uint64_t VariableKeyLengthTree::GetMemoryBytes() const
{
    return m_names.capacity() + 4 * m_nameStart.capacity() + m_data.capacity() + 4 * m_recordStart.capacity() +
           4 * m_itemHits.capacity() + 4 * m_topPriority.capacity() + 4 * m_topFirst.capacity() + m_topCount.capacity() +
           sizeof(Slot) * m_slots.capacity() + 4 * (m_sizeCache.capacity() + m_hitCache.capacity()) +
           m_clusterFlags.capacity() + 32 * m_chainRoots.size();
}

// The flags and the set of chain roots describe the same marks and have to be cleared together.
// Both can be changed on a const tree.
void VariableKeyLengthTree::ClearClusterFlags() const
{
    std::fill(m_clusterFlags.begin(), m_clusterFlags.end(), 0);
    m_chainRoots.clear();
}

bool VariableKeyLengthTree::ChainHoldsClusterRoots(uint32_t slot) const
{
    // The flag spares a look into the set for chains that never had a mark. It stays on after a
    // mark is removed, so it says that the set may hold something, not that it does.
    return (m_clusterFlags[slot] & kChainRootsFlag) != 0;
}

// ---- Node views ----------------------------------------------------------------------------

bool VariableKeyLengthTreeNode::IsIndexNode() const
{
    switch (m_tree->Kind(m_slot)) {
    case VariableKeyLengthTree::kIndexSlot:
        return true;
    case VariableKeyLengthTree::kDataSlot:
        return false;
    default:
        // A chain view is an index node as long as its depth lies before the end of the name. Its
        // top entries, with a sub number above 0, are data nodes at whatever depth they are.
        return m_sub == 0 && m_tree->ChainDepth(*this) < m_tree->GetNameLength(m_tree->m_slots[m_slot].m_ref);
    }
}

bool VariableKeyLengthTreeNode::IsTerminal() const
{
    if (m_tree->Kind(m_slot) == VariableKeyLengthTree::kChainSlot)
        return m_sub > 0;
    return (m_tree->m_slots[m_slot].m_flags & VariableKeyLengthTree::kTerminalFlag) != 0;
}

uint8_t VariableKeyLengthTreeNode::GetKeyByte() const
{
    if (m_tree->Kind(m_slot) != VariableKeyLengthTree::kChainSlot)
        return m_tree->m_slots[m_slot].m_keyByte;
    if (m_sub > 0)
        return onb::kTopEntryKey;
    return m_tree->GetNameByte(m_tree->m_slots[m_slot].m_ref, GetKeyPosition());
}

uint32_t VariableKeyLengthTreeNode::GetKeyPosition() const
{
    if (m_tree->Kind(m_slot) != VariableKeyLengthTree::kChainSlot)
        return m_tree->m_slots[m_slot].m_keyPos;
    const uint32_t depth = m_tree->ChainDepth(*this);
    // A top entry takes the depth of its parent as key position, just as the complete builder
    // passes it to SetDataSlot; other levels use the byte before their depth.
    return m_sub > 0 ? depth : KeyPositionAt(depth);
}

// The kind is decided per view, because one chain slot yields both index and data nodes.
void VariableKeyLengthTreeNode::Accept(VariableKeyLengthVisitor& visitor) const
{
    if (IsIndexNode())
        visitor.VisitIndexNode(VariableKeyLengthIndexTreeNode(*this));
    else
        visitor.VisitDataNode(VariableKeyLengthDataTreeNode(*this));
}

// Bytes of the node alone, without its children: the entries of an index node, or the whole of a
// data node.
uint32_t VariableKeyLengthTreeNode::GetOwnSize() const
{
    if (IsIndexNode())
        return onb::kEntrySize * VariableKeyLengthIndexTreeNode(*this).GetChildCount();
    return VariableKeyLengthDataTreeNode(*this).GetDataSize();
}

// Bytes of the node when all its children lie in clusters of their own, with one entry and one
// reference for each.
uint32_t VariableKeyLengthTreeNode::GetReferenceSize() const
{
    if (IsIndexNode())
        return (onb::kEntrySize + onb::kReferenceSize) * VariableKeyLengthIndexTreeNode(*this).GetChildCount();
    return VariableKeyLengthDataTreeNode(*this).GetDataSize();
}

uint32_t VariableKeyLengthIndexTreeNode::GetChildCount() const
{
    if (m_tree->Kind(m_slot) == VariableKeyLengthTree::kIndexSlot)
        return m_tree->m_slots[m_slot].m_count;
    // A chain level has its top entries and one more child, which is the next level or finally the
    // data node.
    return m_tree->GetItemTopCount(m_tree->m_slots[m_slot].m_ref) + 1;
}

// Index i must be below GetChildCount(); it is not checked. With 2 top entries, children 0 and 1
// of a chain level are these entries and child 2 is the view one level deeper.
VariableKeyLengthTreeNode VariableKeyLengthIndexTreeNode::GetChild(uint32_t i) const
{
    const VariableKeyLengthTree::Slot& s = m_tree->m_slots[m_slot];
    if (m_tree->Kind(m_slot) == VariableKeyLengthTree::kIndexSlot)
        return VariableKeyLengthTreeNode(m_tree, s.m_ref + i, 0, 0);
    const uint32_t depth = m_tree->ChainDepth(*this);
    const uint32_t tops = m_tree->GetItemTopCount(s.m_ref);
    return i < tops ? m_tree->ChainView(m_slot, depth, i + 1) : m_tree->ChainView(m_slot, depth + 1, 0);
}

// For ordinary nodes the mark sits in the flags of the child's slot. Levels of a chain share one
// slot, so their marks are kept in a set by identity instead.
bool VariableKeyLengthIndexTreeNode::IsClusterChild(uint32_t i) const
{
    if (m_tree->Kind(m_slot) == VariableKeyLengthTree::kIndexSlot)
        return (m_tree->m_clusterFlags[m_tree->m_slots[m_slot].m_ref + i] & VariableKeyLengthTree::kClusterRootFlag) != 0;
    return m_tree->ChainHoldsClusterRoots(m_slot) && m_tree->m_chainRoots.count(GetChild(i).GetIdentity()) != 0;
}

void VariableKeyLengthIndexTreeNode::SetClusterChild(uint32_t i, bool root) const
{
    if (m_tree->Kind(m_slot) == VariableKeyLengthTree::kIndexSlot) {
        uint8_t& flags = m_tree->m_clusterFlags[m_tree->m_slots[m_slot].m_ref + i];
        flags = static_cast<uint8_t>(root ? (flags | VariableKeyLengthTree::kClusterRootFlag)
                                          : (flags & ~VariableKeyLengthTree::kClusterRootFlag));
        return;
    }
    if (root) {
        // The flag has to be set along with the insertion, as IsClusterChild does not consult the
        // set without it.
        m_tree->m_clusterFlags[m_slot] |= VariableKeyLengthTree::kChainRootsFlag;
        m_tree->m_chainRoots.insert(GetChild(i).GetIdentity());
    } else if (m_tree->ChainHoldsClusterRoots(m_slot)) {
        m_tree->m_chainRoots.erase(GetChild(i).GetIdentity());
    }
}

const uint8_t* VariableKeyLengthDataTreeNode::GetData() const
{
    const uint32_t record =
        m_tree->Kind(m_slot) == VariableKeyLengthTree::kChainSlot ? m_tree->ChainRecord(*this) : m_tree->m_slots[m_slot].m_ref;
    return m_tree->RecordData(record);
}

uint32_t VariableKeyLengthDataTreeNode::GetDataSize() const
{
    const uint32_t record =
        m_tree->Kind(m_slot) == VariableKeyLengthTree::kChainSlot ? m_tree->ChainRecord(*this) : m_tree->m_slots[m_slot].m_ref;
    return m_tree->RecordSize(record);
}

uint32_t VariableKeyLengthDataTreeNode::GetHitCount() const
{
    const uint32_t record =
        m_tree->Kind(m_slot) == VariableKeyLengthTree::kChainSlot ? m_tree->ChainRecord(*this) : m_tree->m_slots[m_slot].m_ref;
    return m_tree->RecordHits(record);
}

// ---- Tree builders -------------------------------------------------------------------------

namespace {

// Pushes the starts of the groups of [first, last) by the byte at 'depth' (each name that ends
// there is a group of its own: only repeated names end together); result: the number of groups.
uint32_t PushGroups(const VariableKeyLengthTree& tree, uint32_t depth, uint32_t first, uint32_t last,
                    std::vector<uint32_t>& groups)
{
    uint32_t count = 0;
    // For "ab", "ac" and "b" at depth 0, the starts 0 and 2 are pushed and the result is 2. For
    // "a" twice at depth 1, both bytes are zero and each name starts a group, which is what ends
    // the recursion for repeated names.
    uint8_t previous = tree.GetNameByte(first, depth);
    uint32_t start = first;
    for (uint32_t i = first + 1; i < last; ++i) {
        const uint8_t b = tree.GetNameByte(i, depth);
        // Names that end here are equal (a repeated name): each is a child of its own.
        if (b != previous || b == 0) {
            if (i > start) {
                groups.push_back(start);
                ++count;
            }
            start = i;
            previous = b;
        }
    }
    groups.push_back(start);
    return count + 1;
}

} // namespace

void ReportEmptyRange()
{
    ONB_ASSERT(false); // a tree of no items has no node
}

// Descends only until a name is alone in its range and puts its data node there, so the path
// spells no more than is needed to tell names apart. For "car", "cat" and "dog", "dog" becomes a
// data node below the root, while the other two part after index nodes for "c" and "ca". The range
// must not be empty.
void IncompleteHierarchyTreeBuilder::Build(VariableKeyLengthTree& tree, uint32_t slot, uint32_t depth, uint32_t first,
                                           uint32_t last)
{
    const uint32_t keyPos = KeyPositionAt(depth);
    if (last - first == 1) {
        tree.SetDataSlot(slot, tree.GetItemRecord(first), keyPos, tree.GetNameByte(first, keyPos), false);
        ++m_dataNodes;
        return;
    }
    ++m_indexNodes;
    // m_groups serves as a stack for the whole recursion: each call appends its starts behind base
    // and cuts back to base at the end. Deeper calls can move the array, so it is read by index
    // only.
    const size_t base = m_groups.size();
    const uint32_t groups = PushGroups(tree, depth, first, last, m_groups);
    // The children get their slots before any of them is built; slots added by deeper calls would
    // otherwise fall between them.
    const uint32_t firstChild = tree.AddSlots(groups);
    tree.SetIndexSlot(slot, firstChild, groups, keyPos, tree.GetNameByte(first, keyPos));
    for (uint32_t g = 0; g < groups; ++g) {
        const uint32_t end = g + 1 < groups ? m_groups[base + g + 1] : last;
        Build(tree, firstChild + g, depth + 1, m_groups[base + g], end);
    }
    m_groups.resize(base);
}

// Spells out each name to its last byte, even after it stands alone in its range, and can add top
// entries to each index node. The lone remainder of a name becomes one chain slot instead of a
// slot per level.
void CompleteHierarchyTreeBuilder::Build(VariableKeyLengthTree& tree, uint32_t slot, uint32_t depth, uint32_t first,
                                         uint32_t last)
{
    const uint32_t keyPos = KeyPositionAt(depth);
    if (last - first == 1) {
        // The byte before depth is tested first: if it is the terminator, the name has already
        // ended and the next byte is no longer part of it. This happens to "a" beside "ab", where
        // "a" is grouped by its zero byte at position 1 and arrives here with depth 2.
        const bool continues = depth == 0 ? tree.GetNameByte(first, 0) != 0
                                          : tree.GetNameByte(first, depth - 1) != 0 && tree.GetNameByte(first, depth) != 0;
        if (continues) {
            // The index nodes of the levels depth .. length - 1, each with the item's top entries,
            // and the data node below the last one.
            tree.SetChainSlot(slot, first, depth);
            // The counters include nodes that exist only as views. With length 7, depth 4 and 2
            // top entries, that is 3 index nodes and 1 + 3 * 2 = 7 data nodes.
            const uint64_t levels = tree.GetNameLength(first) - depth;
            m_indexNodes += levels;
            m_dataNodes += 1 + (m_topEntries ? levels * tree.GetItemTopCount(first) : 0);
        } else {
            tree.SetDataSlot(slot, tree.GetItemRecord(first), keyPos, tree.GetNameByte(first, keyPos), false);
            ++m_dataNodes;
        }
        return;
    }
    ++m_indexNodes;
    uint32_t tops[VariableKeyLengthTree::kMaxTopEntries];
    const uint32_t topCount = m_topEntries ? tree.CollectTopEntries(first, last, depth, tops) : 0;
    const size_t base = m_groups.size();
    const uint32_t groups = PushGroups(tree, depth, first, last, m_groups);
    // Top entries and groups share one block of slots with the top entries in front, the same
    // order that GetChild gives for a chain level.
    const uint32_t firstChild = tree.AddSlots(topCount + groups);
    tree.SetIndexSlot(slot, firstChild, topCount + groups, keyPos, tree.GetNameByte(first, keyPos));
    for (uint32_t k = 0; k < topCount; ++k)
        tree.SetDataSlot(firstChild + k, tops[k], depth, 0, true);
    m_dataNodes += topCount;
    for (uint32_t g = 0; g < groups; ++g) {
        const uint32_t end = g + 1 < groups ? m_groups[base + g + 1] : last;
        Build(tree, firstChild + topCount + g, depth + 1, m_groups[base + g], end);
    }
    m_groups.resize(base);
}

// ---- Exporters -----------------------------------------------------------------------------

void VariableKeyLengthExportState::Fail(const char* file, int line, const std::string& what)
{
    AssertionFailed(file, line);
    // Each failure is reported, but only the first text is kept, since later ones can be mere
    // consequences of it.
    if (m_ok) {
        m_ok = false;
        m_error = what;
    }
}

// Without a state of the caller's, the exporter uses its own. Nested exporters are given the
// parent's state, so that errors, counters and the stack of offsets are common to the whole run.
VariableKeyLengthExporter::VariableKeyLengthExporter(std::vector<uint8_t>& output,
                                                     VariableKeyLengthClusterList& clusters,
                                                     VariableKeyLengthExportState* state)
    : m_output(output), m_clusters(clusters), m_state(state ? state : &m_ownState)
{
}

void VariableKeyLengthExporter::SizeCalculator::VisitDataNode(const VariableKeyLengthDataTreeNode& node)
{
    m_size = node.GetDataSize();
}

void VariableKeyLengthExporter::SizeCalculator::VisitIndexNode(const VariableKeyLengthIndexTreeNode& node)
{
    m_size = node.GetTree()->GetSubtreeSize(node);
}

void VariableKeyLengthExporter::HitCounter::VisitDataNode(const VariableKeyLengthDataTreeNode& node)
{
    m_hits = node.GetHitCount();
}

void VariableKeyLengthExporter::HitCounter::VisitIndexNode(const VariableKeyLengthIndexTreeNode& node)
{
    m_hits = node.GetTree()->GetHitCount(node);
}

// The result is what the node takes in the cluster that holds it. Children that move to clusters
// of their own count only with their references.
uint32_t VariableKeyLengthExporter::ComputeSize(const VariableKeyLengthTreeNode& node)
{
    SizeCalculator calculator;
    node.Accept(calculator);
    return calculator.m_size;
}

uint32_t VariableKeyLengthExporter::ComputeHits(const VariableKeyLengthTreeNode& node)
{
    HitCounter counter;
    node.Accept(counter);
    return counter.m_hits;
}

bool VariableKeyLengthExporter::WriteChildEntry(uint32_t nodePosition, uint32_t child, uint32_t childOffset,
                                                const VariableKeyLengthTreeNode& node)
{
    const VariableKeyLengthIndexTreeNode index(node);
    // All children but the last announce a further entry; a reader finds the end of the list by
    // this bit, as no count is written.
    return WriteEntry(nodePosition, child, childOffset, index.GetChild(child).GetKeyByte(),
                      child + 1 < index.GetChildCount());
}

// Entries may be written in any order, but only after BeginIndexNode has reserved their room.
bool VariableKeyLengthExporter::WriteEntry(uint32_t nodePosition, uint32_t child, uint32_t childOffset, uint8_t key,
                                           bool more)
{
    if (childOffset >= onb::kOffsetLimit) {
        m_state->Fail(__FILE__, __LINE__,
                      "child offset " + std::to_string(childOffset) + " is beyond the 13 bits of an index entry");
        return false;
    }
    uint8_t* entry = &m_output[nodePosition + onb::kEntrySize * child];
    // The first entry shares its low byte with the node's kind, so those bits are picked up before
    // the byte is overwritten. Later entries carry none.
    const uint32_t kindBits = child == 0 ? (entry[0] & onb::kKindMask) : 0;
    // The offset does not lie in one piece: its low bits are shifted into place and its highest
    // bit is stored apart from them.
    const uint32_t word = ((childOffset & onb::kOffsetLowMask) << onb::kOffsetLowShift) |
                          ((childOffset & onb::kOffsetHighValue) ? onb::kOffsetHighBit : 0) |
                          (more ? onb::kMoreEntriesBit : 0) | kindBits;
    entry[0] = static_cast<uint8_t>(word);
    entry[1] = static_cast<uint8_t>(word >> 8);
    entry[onb::kEntryKeyPos] = key;
    // Read back through the format's own functions, so that a disagreement between the masks used
    // here and there shows up at once.
    if (onb::EntryOffset(entry) != childOffset || onb::EntryKey(entry) != key || onb::HasMoreEntries(entry) != more ||
        (entry[0] & onb::kKindMask) != kindBits) {
        m_state->Fail(__FILE__, __LINE__, "index entry at " + std::to_string(nodePosition) + " does not read back");
        return false;
    }
    return true;
}

bool VariableKeyLengthExporter::WriteReference(uint32_t position, uint32_t cluster, uint32_t hits)
{
    if (cluster > onb::kMaxClusterIndex) {
        m_state->Fail(__FILE__, __LINE__,
                      "cluster index " + std::to_string(cluster) + " is beyond the 14 bits of a reference");
        return false;
    }
    // The reference may lie just behind the end of the output, which then grows to hold it.
    if (m_output.size() < position + onb::kReferenceSize)
        m_output.resize(position + onb::kReferenceSize);
    uint8_t* ref = &m_output[position];
    BitMaskAccessor::SetU16(ref, (static_cast<int64_t>(cluster) << onb::kClusterIndexShift) | onb::kReferenceNode);
    // Hits beyond kSaturatedHits are stored as that value, while a cluster index that is too large
    // is an error: a lower count still serves, a wrong index would lead to another cluster.
    BitMaskAccessor::SetU16(ref + onb::kReferenceHitsPos, std::min<uint32_t>(hits, onb::kSaturatedHits));
    if (onb::Kind(ref) != onb::kReferenceNode || onb::ReferenceClusterIndex(ref) != cluster) {
        m_state->Fail(__FILE__, __LINE__, "reference at " + std::to_string(position) + " does not read back");
        return false;
    }
    return true;
}

// Run once the children are in place, to make sure that writing them has not touched the entries.
// The expected offsets are those noted in m_offsets from first on.
bool VariableKeyLengthExporter::CheckEntries(uint32_t nodePosition, size_t first, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        if (onb::EntryOffset(&m_output[nodePosition + onb::kEntrySize * i]) != m_state->m_offsets[first + i]) {
            m_state->Fail(__FILE__, __LINE__,
                          "entry " + std::to_string(i) + " of the index node at " + std::to_string(nodePosition) +
                              " lost its offset");
            return false;
        }
    }
    if (onb::Kind(&m_output[nodePosition]) != onb::kIndexNode) {
        m_state->Fail(__FILE__, __LINE__, "index node at " + std::to_string(nodePosition) + " lost its kind");
        return false;
    }
    return true;
}

// Reserves the zeroed entries and returns the child count, the node's position and the start of
// its part of m_offsets. The caller has to cut m_offsets back to first when it is done. With a bad
// child count nothing is appended.
bool VariableKeyLengthExporter::BeginIndexNode(const VariableKeyLengthIndexTreeNode& node, uint32_t& n,
                                               uint32_t& position, size_t& first)
{
    n = node.GetChildCount();
    if (n < 1 || n > 255) {
        m_state->Fail(__FILE__, __LINE__, "index node with " + std::to_string(n) + " children (1 to 255 fit)");
        return false;
    }
    position = static_cast<uint32_t>(m_output.size());
    m_output.resize(position + onb::kEntrySize * n, 0);
    m_output[position] = onb::kIndexNode;
    ++m_state->m_counts.m_indexNodes;
    first = m_state->m_offsets.size();
    m_state->m_offsets.resize(first + n);
    return true;
}

void VariableKeyLengthExporter::AppendData(const VariableKeyLengthDataTreeNode& node)
{
    const uint8_t* data = node.GetData();
    m_output.insert(m_output.end(), data, data + node.GetDataSize());
    ++m_state->m_counts.m_dataNodes;
}

void VariableKeyLengthStandardExporter::VisitDataNode(const VariableKeyLengthDataTreeNode& node)
{
    AppendData(node);
}

// Writes the node's entries first and then its children behind them, either in full or as
// references to clusters of their own. Sizes come from the tree's caches, so the choice is made
// before any child is written.
void VariableKeyLengthStandardExporter::VisitIndexNode(const VariableKeyLengthIndexTreeNode& node)
{
    uint32_t n = 0, p = 0;
    size_t first = 0;
    if (!Ok() || !BeginIndexNode(node, n, p, first))
        return;
    const uint32_t h = onb::kEntrySize * n;
    uint64_t t = 0;
    for (uint32_t i = 0; i < n; ++i)
        t += ComputeSize(node.GetChild(i));
    uint32_t position = p + h;
    // The node's position plays no part in this test: a node that is too large even for an empty
    // cluster is split, and any other one has to fit where it stands.
    if (h + t > VariableKeyLengthTree::kStandardClusterLimit) {
        // Every child goes into a cluster of its own; the node keeps references.
        const uint32_t hits = ComputeHits(node);
        for (uint32_t i = 0; i < n && Ok(); ++i) {
            std::vector<uint8_t> cluster;
            VariableKeyLengthStandardExporter child(cluster, m_clusters, m_state);
            // The child fills a fresh buffer from offset 0 and may add clusters itself while doing
            // so.
            node.GetChild(i).Accept(child);
            m_state->m_offsets[first + i] = position;
            WriteChildEntry(p, i, position, node);
            // The index is taken after the child has been written, because its own clusters go
            // into the list first. If the list had 4 and the child added 2, the child gets index
            // 6. All references of a node carry the hits of the whole node.
            WriteReference(position, static_cast<uint32_t>(m_clusters.size()), hits);
            cluster.shrink_to_fit();
            m_clusters.push_back(std::move(cluster));
            ++m_state->m_counts.m_clusters;
            position += onb::kReferenceSize;
        }
    } else if (p + h + t <= VariableKeyLengthTree::kStandardClusterLimit) {
        for (uint32_t i = 0; i < n && Ok(); ++i) {
            m_output.resize(position);
            // The child appends itself to this same output, so the next position is simply the new
            // size. m_offsets is addressed by index afterwards, as the nested call may have moved
            // it.
            node.GetChild(i).Accept(*this);
            m_state->m_offsets[first + i] = position;
            WriteChildEntry(p, i, position, node);
            position = static_cast<uint32_t>(m_output.size());
        }
    } else {
        m_state->Fail(__FILE__, __LINE__,
                      "index node of " + std::to_string(h + t) + " bytes at " + std::to_string(p) +
                          " does not fit its cluster of " + std::to_string(VariableKeyLengthTree::kStandardClusterLimit));
        // Gives back this node's part of the offset stack on the way out, so that the parent's
        // entries are on top again.
        m_state->m_offsets.resize(first);
        return;
    }
    if (Ok())
        CheckEntries(p, first, n);
    m_state->m_offsets.resize(first);
    m_output.resize(position);
}

// ---- Helpers -------------------------------------------------------------------------------

bool WriteByteCountedU24Array(const std::vector<int32_t>& values, std::vector<uint8_t>& out)
{
    out.clear();
    // The output is one byte with the count, then three bytes per value: two values give 7 bytes.
    const bool countFits = values.size() <= 0xFF;
    ONB_ASSERT(countFits);
    bool ok = countFits;
    // Keeps the count byte and the number of values written in step even when there are too many.
    // 257 values leave one in the output, and the result is false.
    const size_t count = values.size() & 0xFF;
    out.resize(1 + 3 * count);
    out[0] = static_cast<uint8_t>(count);
    for (size_t i = 0; i < count; ++i) {
        const bool fits = values[i] >= 0 && values[i] <= 0xFFFFFF;
        ONB_ASSERT(fits);
        ok = ok && fits;
        // A value out of range is still written, cut to 24 bits, so the layout stays whole; only
        // the result tells that it was changed.
        BitMaskAccessor::SetU24(&out[1 + 3 * i], values[i] & 0xFFFFFF);
    }
    return ok;
}

// The head receives the exported array for the cluster sizes, followed by the root node; data
// receives the clusters joined in list order. That order must be kept, as references name a
// cluster by its index. On failure data stays empty.
bool AssembleNameIndexBlock(const std::vector<uint8_t>& root, const VariableKeyLengthClusterList& clusters,
                            std::vector<uint8_t>& head, std::vector<uint8_t>& data)
{
    std::vector<uint32_t> sizes(clusters.size());
    uint64_t total = 0;
    for (size_t i = 0; i < clusters.size(); ++i) {
        // A size cut to 32 bits here does no harm, because such a cluster also pushes total over
        // the limit tested below.
        sizes[i] = static_cast<uint32_t>(clusters[i].size());
        total += clusters[i].size();
    }
    head.clear();
    data.clear();
    if (total > UINT32_MAX || !QVFOffsetArrayExporter::Export(0, sizes, false, head, true))
        return false;
    head.insert(head.end(), root.begin(), root.end());
    data.reserve(static_cast<size_t>(total));
    for (const auto& c : clusters)
        data.insert(data.end(), c.begin(), c.end());
    return true;
}
