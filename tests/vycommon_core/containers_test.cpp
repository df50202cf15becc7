/*
 * Pins the exact behaviour of the array, map, list and shared pointer: growth steps, hash values,
 * iteration order, and when storage or objects go. A wrong call on a container is reported through
 * the assertion handler and the program goes on, so several tests read the failure count or last
 * text and then use the container again. The expected texts hold fixed names and line numbers.
 * Plain integers and string classes both serve as elements, since objects must also be built,
 * moved and destroyed properly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Tailor/AssertionHandler.h"
#include "VyCommon/MrString.h"
#include "VyCommon/Strings/VyString.h"
#include "VyCommon/VyContainer/VyArray.h"
#include "VyCommon/VyContainer/VyList.h"
#include "VyCommon/VyContainer/VyMap.h"
#include "VyCommon/VyContainer/VySmartPtr.h"

namespace {

struct GrowthCase {
    int initialSize; // SetSize first to this
    int growBy;      // -1: keep automatic
    // Size asked for in the second SetSize call, the one that may grow the array.
    int newSize;
    int expectedCapacity;
};

class ArrayGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(ArrayGrowth, CapacityFollowsTheEighthRule)
{
    const GrowthCase c = GetParam();
    VyArray<int, int> a;
    // The first SetSize allocates exactly what is asked, so initialSize is also the capacity from
    // which the growth is measured.
    a.SetSize(c.initialSize, c.growBy);
    ASSERT_EQ(a.GetCapacity(), c.initialSize);
    // Leaves out the grow-by, which must keep the value set before: 10 with a grow-by of 100
    // becomes 110.
    a.SetSize(c.newSize);
    EXPECT_EQ(a.GetSize(), c.newSize);
    EXPECT_EQ(a.GetCapacity(), c.expectedCapacity);
}

// Automatic growth adds an eighth of the size, held between 4 and 1024, and takes the new size if
// that is larger. For 100 elements the step is 100 / 8 = 12, giving 112; for 9000 it would be
// 1125, so 1024 is used and gives 10024.
INSTANTIATE_TEST_SUITE_P(Table, ArrayGrowth,
                         ::testing::Values(GrowthCase{1, -1, 2, 5},           // max(2, 1 + 4)
                                           GrowthCase{100, -1, 101, 112},     // step 12
                                           GrowthCase{20, -1, 21, 24},        // step 20/8=2 -> 4
                                           GrowthCase{9000, -1, 9001, 10024}, // step clamped to 1024
                                           GrowthCase{80, -1, 50, 80},        // shrinking keeps capacity
                                           GrowthCase{10, 100, 11, 110},      // fixed grow-by
                                           GrowthCase{10, -1, 200, 200},      // newSize beats the step
                                           GrowthCase{16, -1, 17, 20}));      // 16/8 = 2 -> clamped to 4

TEST(VyArray, FirstSetSizeAllocatesExactlyAndZeroFreesStorage)
{
    VyArray<int, int> a;
    EXPECT_EQ(a.GetCapacity(), 0);
    a.SetSize(1);
    EXPECT_EQ(a.GetCapacity(), 1);
    // Size zero gives the storage back, unlike a shrink to a smaller size above zero, which keeps
    // the capacity.
    a.SetSize(0);
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_EQ(a.GetData(), nullptr);
}

TEST(VyArray, AddGrowsStepwiseAndKeepsValues)
{
    VyArray<int, int> a;
    std::vector<int> capacities;
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(a.Add(i * 3), i);
        // Notes a capacity only when it changes, so the list shows each reallocation once.
        if (capacities.empty() || capacities.back() != a.GetCapacity())
            capacities.push_back(a.GetCapacity());
    }
    // 1, then +4 until size/8 exceeds 4 (size 40 -> step 5).
    EXPECT_EQ(capacities, (std::vector<int>{1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41}));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(a[i], i * 3);
}

TEST(VyArray, InsertRemoveAppendFind)
{
    VyArray<int, int> a;
    for (int v : {1, 2, 3, 4, 5})
        a.Add(v);
    a.InsertAt(1, 9, 2); // 1 9 9 2 3 4 5
    a.RemoveAt(4, 2);    // 1 9 9 2 5
    // Inserting behind the end first fills the gap: with five elements, positions 5 and 6 become
    // zero and the value lands at 7.
    a.InsertAt(7, 7);    // grows to 8: 1 9 9 2 5 0 0 7
    std::vector<int> got(a.begin(), a.end());
    EXPECT_EQ(got, (std::vector<int>{1, 9, 9, 2, 5, 0, 0, 7}));
    EXPECT_EQ(a.Find(9), 1);
    // The search starts at index 3, behind both nines at 1 and 2, so it finds nothing and returns
    // -1.
    EXPECT_EQ(a.Find(9, 3), -1);
    EXPECT_EQ(a.Find(7), 7);
    VyArray<int, int> b;
    b.Copy(a);
    b.Append(a);
    EXPECT_EQ(b.GetSize(), 16);
    EXPECT_EQ(b[15], 7);
    // Source and target are the same array, so its size must be read before it changes and its
    // elements must survive any reallocation. Element 31 is the copy of element 15.
    b.Append(b);
    EXPECT_EQ(b.GetSize(), 32);
    EXPECT_EQ(b[31], 7);
}

int CompareInts(const void* a, const void* b)
{
    const int x = *static_cast<const int*>(a);
    const int y = *static_cast<const int*>(b);
    // Compares instead of subtracting, because a difference such as INT_MIN - 1 would overflow.
    return x < y ? -1 : (x > y ? 1 : 0);
}

int CompareMrStrings(const void* a, const void* b)
{
    // Sort passes the addresses of the elements themselves, so each pointer leads straight to a
    // MrString.
    return static_cast<const MrString*>(a)->Compare(*static_cast<const MrString*>(b));
}

TEST(VyArray, SortsPlainAndObjectElements)
{
    VyArray<int, int> a;
    for (int v : {5, -1, 3, 3, 0})
        a.Add(v);
    a.Sort(&CompareInts);
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{-1, 0, 3, 3, 5}));

    VyArray<MrString> s;
    for (const char* t : {"pear", "apple", "fig"})
        s.Add(MrString(t));
    s.Sort(&CompareMrStrings);
    EXPECT_STREQ(s[0].GetNarrow(), "apple");
    EXPECT_STREQ(s[1].GetNarrow(), "fig");
    EXPECT_STREQ(s[2].GetNarrow(), "pear");
}

TEST(VyArray, ObjectElementsSurviveGrowthAndSelfReference)
{
    VyArray<VyString> a;
    a.Add(VyString("first"));
    // Growth replaces the storage that a[0] refers to, so the value must be secured before the old
    // block goes.
    for (int i = 0; i < 50; ++i)
        a.Add(a[0]); // the argument lives inside the array being grown
    EXPECT_EQ(a.GetSize(), 51);
    for (int i = 0; i < 51; ++i)
        EXPECT_TRUE(a[i].Equals("first")) << i;
    // Leaves only the last of the 51 elements, which has to move to the front intact.
    a.RemoveAt(0, 50);
    EXPECT_EQ(a.GetSize(), 1);
    EXPECT_TRUE(a[0].Equals("first"));
}

TEST(VyArray, OutOfRangeIndexIsReportedAndHarmless)
{
    VyArray<int, int> a;
    a.Add(1);
    const uint64_t before = AssertionFailureCount();
    // An index out of range still yields a reference that can be written to. The 99 must not reach
    // the array, which the size and a[0] confirm below.
    int& bad = a[5];
    bad = 99;
    EXPECT_EQ(AssertionFailureCount(), before + 1);
    EXPECT_EQ(LastAssertionText(), "Assertion failed in 'VyArrayExtL' line 166");
    // Reading through a const reference takes another path, which reports its own line number.
    const VyArray<int, int>& ca = a;
    (void)ca.GetAt(-1);
    EXPECT_EQ(LastAssertionText(), "Assertion failed in 'VyArrayExtL' line 146");
    EXPECT_EQ(a.GetSize(), 1);
    EXPECT_EQ(a[0], 1);
}

TEST(VyArray, OwnLockingCannotBeReplaced)
{
    VyArray<int, int> a;
    NullLocking* own = a.GetLocking();
    NullLocking other;
    // A VyArray keeps its own locking object: the call is reported and changes nothing.
    // VyArrayExtL takes the object from outside, and a copy shares the same pointer, so that
    // object must outlive both arrays.
    a.SetLocking(&other);
    EXPECT_EQ(LastAssertionText(), "Assertion failed in 'VyArray' line 167");
    EXPECT_EQ(a.GetLocking(), own);
    VyArrayExtL<int, int> ext(&other);
    VyArrayExtL<int, int> copy(ext);
    EXPECT_EQ(copy.GetLocking(), &other);
}

// ---- maps ----------------------------------------------------------------------------------------

struct HashCase {
    const char* key;
    uint32_t hash;
    // The remainder for 17, the table size a map has unless InitHashTable sets another.
    uint32_t bucket17;
};

class StringHash : public ::testing::TestWithParam<HashCase> {};

TEST_P(StringHash, HashAndBucket)
{
    const HashCase c = GetParam();
    using Map = VyMap<const char*, const char*, int, int>;
    EXPECT_EQ(Map::HashKey(c.key), c.hash);
    EXPECT_EQ(Map::HashKey(c.key) % 17u, c.bucket17);
}

// Each character is added to 33 times the hash so far: "ab" gives 97 * 33 + 98 = 3299, and 3299 %
// 17 = 1. The byte E4 counts as the signed value -28, which wraps to 4294967268 in 32 bits.
INSTANTIATE_TEST_SUITE_P(Table, StringHash,
                         ::testing::Values(HashCase{"ab", 3299u, 1u}, HashCase{"\xE4", 4294967268u, 7u},
                                           HashCase{"", 0u, 0u}, HashCase{"a", 97u, 12u},
                                           HashCase{"abc", 3299u * 33u + 99u, (3299u * 33u + 99u) % 17u}));

TEST(VyMap, IntegerAndPointerKeysDropLowFourBits)
{
    using Map = VyMap<uint32_t, uint32_t, int, int>;
    // 1000 / 16 = 62 and 62 % 17 = 11. Keys that differ only in their low four bits therefore
    // share a bucket whatever the table size.
    EXPECT_EQ(Map::HashKey(1000u), 62u);
    EXPECT_EQ(Map::HashKey(1000u) % 17u, 11u);
    using PMap = VyMap<void*, void*, int, int>;
    EXPECT_EQ(PMap::HashKey(reinterpret_cast<void*>(0x1230)), 0x123u);
}

TEST(VyMap, IterationIsBucketOrderNewestFirstInEachChain)
{
    VyMap<uint32_t, uint32_t, int, int> m;
    // Keys k << 4 hash to k; buckets k % 17. 1, 18, 35 share bucket 1; 2 is bucket 2; 0 bucket 0.
    const uint32_t keys[] = {1u << 4, 2u << 4, 18u << 4, 0u, 35u << 4};
    int v = 0;
    for (uint32_t k : keys)
        m[k] = ++v;
    EXPECT_EQ(m.GetCount(), 5);
    std::vector<uint32_t> order;
    VyPosition pos = m.GetStartPosition();
    while (pos) {
        uint32_t k = 0;
        int val = 0;
        // Fills in key and value and moves the position on; it becomes null after the last
        // association, which ends the loop.
        m.GetNextAssoc(pos, k, val);
        order.push_back(k >> 4);
    }
    // Bucket 0 holds key 0 and bucket 2 holds key 2. In bucket 1 the keys came as 1, 18, 35 and
    // are met in reverse.
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 35, 18, 1, 2}));
}

TEST(VyMap, StringKeysCompareByContent)
{
    VyMap<const char*, const char*, int, int> m;
    // Two arrays with equal text at different addresses, so a match proves that the text is
    // compared and not the pointer.
    char a[] = "road";
    char b[] = "road";
    m[a] = 7;
    int v = 0;
    EXPECT_TRUE(m.Lookup(b, v));
    EXPECT_EQ(v, 7);
    m[b] = 8; // same key
    EXPECT_EQ(m.GetCount(), 1);
    EXPECT_FALSE(m.Lookup("rail", v));
}

TEST(VyMap, RemovingLastKeyReleasesTable)
{
    VyMap<uint32_t, uint32_t, int, int> m;
    m.InitHashTable(50);
    // Keys 5 and 6 both hash to 0 and share a chain. The newer one stands first, so removing 5
    // unlinks an entry from behind another.
    m[5] = 1;
    m[6] = 2;
    EXPECT_TRUE(m.RemoveKey(5));
    EXPECT_FALSE(m.RemoveKey(5));
    EXPECT_TRUE(m.HasHashTable());
    EXPECT_TRUE(m.RemoveKey(6));
    EXPECT_FALSE(m.HasHashTable());
    EXPECT_EQ(m.GetHashTableSize(), 50u); // the size stays
    int v = 0;
    // There is no table at this point, so the lookup must fail without reaching for a bucket.
    EXPECT_FALSE(m.Lookup(6, v));
    EXPECT_EQ(m.GetStartPosition(), nullptr);
    m[7] = 3; // builds the table anew
    EXPECT_TRUE(m.Lookup(7, v));
    EXPECT_EQ(v, 3);
}

TEST(VyMap, InitHashTableOnNonEmptyMapKeepsAssociations)
{
    VyMap<uint32_t, uint32_t, int, int> m;
    for (uint32_t k = 0; k < 30; ++k)
        m[k * 16] = static_cast<int>(k);
    const uint64_t before = AssertionFailureCount();
    // Refused because the map already holds entries: one failure is reported, the size stays at
    // 17, and all 30 keys must still be found.
    m.InitHashTable(501);
    EXPECT_EQ(AssertionFailureCount(), before + 1);
    EXPECT_EQ(LastAssertionText(), "Assertion failed in 'VyMapExtL' line 767");
    EXPECT_EQ(m.GetCount(), 30);
    EXPECT_EQ(m.GetHashTableSize(), 17u);
    for (uint32_t k = 0; k < 30; ++k) {
        int v = -1;
        EXPECT_TRUE(m.Lookup(k * 16, v));
        EXPECT_EQ(v, static_cast<int>(k));
    }
    VyMap<uint32_t, uint32_t, int, int> empty;
    // Zero is refused as well, since the bucket is the hash modulo the table size and would divide
    // by zero.
    empty.InitHashTable(0);
    EXPECT_EQ(LastAssertionText(), "Assertion failed in 'VyMapExtL' line 768");
    empty[1] = 1; // still usable with its old size
    EXPECT_EQ(empty.GetHashTableSize(), 17u);
}

TEST(VyMap, FreedAssociationsAreReusedAcrossBlocks)
{
    VyMap<uint32_t, uint32_t, MrString, const MrString&> m(3);
    // Indexing an absent key creates its value first, and Format then fills it in place.
    for (uint32_t k = 0; k < 10; ++k)
        m[k].Format("v%u", k);
    // Removes five of the ten keys; the next loop adds five others, so the count returns to ten.
    // Key 3 shows that the remaining entries are untouched, key 104 that a new entry carries no
    // old text.
    for (uint32_t k = 0; k < 10; k += 2)
        EXPECT_TRUE(m.RemoveKey(k));
    for (uint32_t k = 100; k < 105; ++k)
        m[k] = MrString("new");
    EXPECT_EQ(m.GetCount(), 10);
    MrString s;
    EXPECT_TRUE(m.Lookup(3, s));
    EXPECT_STREQ(s.GetNarrow(), "v3");
    EXPECT_TRUE(m.Lookup(104, s));
    EXPECT_STREQ(s.GetNarrow(), "new");
}

TEST(VyMap, ClassKeys)
{
    VyMap<VyString, const VyString&, int, int> m;
    m[VyString("Berlin")] = 1;
    m[VyString("Bonn")] = 2;
    int v = 0;
    EXPECT_TRUE(m.Lookup(VyString("Bonn"), v));
    EXPECT_EQ(v, 2);
    // The extra parentheses keep the commas of the template arguments from splitting the macro
    // argument. The value equals that of the plain string "ab", so both key kinds hash alike.
    EXPECT_EQ((VyMap<VyString, const VyString&, int, int>::HashKey(VyString("ab"))), 3299u);
    VyMap<MrString, const MrString&, int, int> w;
    w[MrString(u"ab")] = 5;
    EXPECT_TRUE(w.Lookup(MrString(u"ab"), v));
    EXPECT_EQ(v, 5);
}

// ---- lists ---------------------------------------------------------------------------------------

TEST(VyList, OrderAndRemoval)
{
    VyList<int, int> l(2);
    l.AddTail(2);
    l.AddTail(3);
    l.AddHead(1);
    // The position stays valid while other elements are added, so it can be used for the removal
    // further down.
    VyPosition four = l.AddTail(4);
    l.AddHead(0);
    std::vector<int> got;
    // GetNext returns the element at the position and moves the position on; null after the tail
    // ends the loop.
    for (VyPosition p = l.GetHeadPosition(); p;)
        got.push_back(l.GetNext(p));
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4}));
    l.RemoveAt(four);
    EXPECT_EQ(l.GetTail(), 3);
    EXPECT_EQ(l.RemoveTail(), 3);
    EXPECT_EQ(l.RemoveHead(), 0);
    EXPECT_EQ(l.GetCount(), 2);
    EXPECT_EQ(l.GetHead(), 1);
    l.RemoveTail();
    l.RemoveTail();
    EXPECT_EQ(l.GetCount(), 0);
    const uint64_t before = AssertionFailureCount();
    // Removing from an empty list is reported once and returns; reading the tail afterwards is
    // reported under another line.
    l.RemoveTail();
    EXPECT_EQ(AssertionFailureCount(), before + 1);
    EXPECT_EQ(LastAssertionText(), "Assertion failed in 'VyListExtL' line 843");
    (void)l.GetTail();
    EXPECT_EQ(LastAssertionText(), "Assertion failed in 'VyListExtL' line 191");
    l.AddTail(9); // usable again after being emptied
    EXPECT_EQ(l.GetHead(), 9);
}

TEST(VyList, HoldsObjects)
{
    VyList<MrString> l;
    for (int i = 0; i < 25; ++i) {
        MrString s;
        s.Format("n%d", i);
        l.AddTail(s);
    }
    EXPECT_EQ(l.GetCount(), 25);
    // Each argument is a separate object, so a hit means that Find compares the content.
    EXPECT_NE(l.Find(MrString("n17")), nullptr);
    EXPECT_EQ(l.Find(MrString("n99")), nullptr);
    EXPECT_STREQ(l.RemoveHead().GetNarrow(), "n0");
}

// ---- smart pointer -----------------------------------------------------------------------------

struct Counted {
    explicit Counted(int* deletions) : m_deletions(deletions) {}
    // Counts through a pointer to a variable of the test, which must outlive the object so that
    // the deletion can still be seen.
    virtual ~Counted() { ++*m_deletions; }
    int* m_deletions;
};

TEST(VySmartPtr, SharesAndDeletesOnce)
{
    int deletions = 0;
    {
        VySmartPtr<Counted> a(new Counted(&deletions));
        EXPECT_EQ(a.GetCount(), 1);
        VySmartPtr<Counted> b(a);
        EXPECT_EQ(a.GetCount(), 2);
        VySmartPtr<Counted> c(b);
        // Both sides already share the object, so one reference is gained and one given up: the
        // count stays at 3.
        a = c; // a copy of itself
        EXPECT_EQ(a.GetCount(), 3);
        VySmartPtr<Counted>& same = a;
        // Assigning through a second name for the same pointer must not drop the reference before
        // taking it again.
        a = same; // itself
        EXPECT_EQ(a.GetCount(), 3);
        b.Release();
        EXPECT_EQ(a.GetCount(), 2);
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 1);
    // A null pointer has no object to count, so the count reads 0 and not 1.
    VySmartPtr<Counted> empty(nullptr);
    EXPECT_TRUE(empty.IsNull());
    EXPECT_EQ(empty.GetCount(), 0);
}

TEST(VySmartPtr, CopiesAndDropsOnManyThreadsDeleteOnce)
{
    // Threads copy and drop pointers to one object at once, and the last pointer goes on another
    // thread than the first: every copy counts, the object goes once, when the last one goes.
    std::atomic<int> deletions{0};
    struct Shared {
        explicit Shared(std::atomic<int>* d) : m_deletions(d) {}
        virtual ~Shared() { ++*m_deletions; }
        std::atomic<int>* m_deletions;
    };
    VySmartPtr<Shared> first(new Shared(&deletions));
    // Sized before the threads start, so each thread writes its own slot and the vector never
    // reallocates meanwhile.
    std::vector<VySmartPtr<Shared>> kept(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&first, &kept, t] {
            for (int i = 0; i < 20000; ++i) {
                // Each round takes two references and drops both, one through Release and one at
                // the end of the block. A lost update in any of the 80000 rounds would spoil the
                // count or delete too early.
                VySmartPtr<Shared> copy(first);
                VySmartPtr<Shared> other = copy;
                other.Release();
            }
            kept[size_t(t)] = first;
        });
    for (std::thread& t : threads)
        t.join();
    // The first pointer plus the four kept ones.
    EXPECT_EQ(first.GetCount(), 5);
    first.Release();
    std::thread last([&kept] { kept.clear(); });
    last.join();
    EXPECT_EQ(deletions.load(), 1);
}

// A node of a list that holds the only reference to the next node.
struct ListNode {
    explicit ListNode(int value, int* deletions) : m_value(value), m_deletions(deletions) {}
    virtual ~ListNode() { ++*m_deletions; }
    int m_value;
    int* m_deletions;
    // Deleting a node destroys this pointer too, which drops the reference to the next node.
    VySmartPtr<ListNode> m_next;
};

TEST(VySmartPtr, StepsAlongAListItOwns)
{
    int deletions = 0;
    VySmartPtr<ListNode> node(new ListNode(1, &deletions));
    node->m_next.Reset(new ListNode(2, &deletions));
    node->m_next->m_next.Reset(new ListNode(3, &deletions));
    // Each step drops the last reference to the node that owns the pointer assigned from.
    node = node->m_next;
    // The node stepped to must be secured before the old one is released, since deleting node 1
    // also destroys the m_next being assigned from. Done the other way round, node 2 would go as
    // well and the counter would show more than 1.
    EXPECT_EQ(deletions, 1);
    ASSERT_FALSE(node.IsNull());
    EXPECT_EQ(node->m_value, 2);
    // The reference held by node 1 went with that node, which leaves only the local pointer.
    EXPECT_EQ(node.GetCount(), 1);
    node = node->m_next;
    EXPECT_EQ(deletions, 2);
    ASSERT_FALSE(node.IsNull());
    EXPECT_EQ(node->m_value, 3);
    node.Reset(); // the last node, whose own pointer is empty
    EXPECT_TRUE(node.IsNull());
    EXPECT_EQ(deletions, 3);
}

} // namespace
