// Name index resolver: where the root lies, the exact search (every name of large generated
// indexes in the three modes, prefixes, cut blocks), the distance parts and the tolerant search,
// proven against a plain recursive walk over the sorted names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Export/Common/VariableKeyLengthIndexBuilder.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexFormat.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexResolver.h"
#include "VyCommon/WorkerPool.h"
#include "tests/name_index/name_index_test_items.h"

namespace {

using namespace nametest;
using Bytes = std::vector<uint8_t>;
using Resolver = OnBNameIndexResolver;

// Owns the two byte vectors of an assembled index. Block() hands out raw pointers into them, so
// the StoredIndex has to outlive the block, and neither vector may be resized while a resolver or
// provider still uses it.
struct StoredIndex {
    Bytes m_head;
    Bytes m_data;
    OnBNameIndexBlock Block() const
    {
        return OnBNameIndexBlock{m_head.data(), static_cast<uint32_t>(m_head.size()), m_data.data(),
                                 static_cast<uint32_t>(m_data.size())};
    }
};

// Builds the items in the given mode and joins root and clusters into head and data. The checks
// are EXPECT rather than ASSERT because gtest's ASSERT macros return without a value, which a
// function returning StoredIndex can't compile. A failed build thus still returns an index, and
// the test goes on with the failure recorded.
template <class Item>
StoredIndex Store(int mode, const std::vector<std::unique_ptr<Item>>& items, VariableKeyLengthIndexCounts* counts = nullptr)
{
    const VariableKeyLengthIndexResult index = BuildInMode(mode, ItemView(items));
    EXPECT_TRUE(index.m_ok) << index.m_error;
    StoredIndex stored;
    EXPECT_TRUE(AssembleNameIndexBlock(index.m_root, index.m_clusters, stored.m_head, stored.m_data));
    if (counts)
        *counts = index.m_counts;
    return stored;
}

// Runs one exact search and copies each hit out as its own byte vector, so the result stays usable
// after the local resolver, provider and state are gone. When cut is given, it receives whether
// the search had to stop early, which lets a caller tell "not in the index" from "could not be
// read".
std::vector<Bytes> Exact(const StoredIndex& index, const std::string& name, bool* cut = nullptr)
{
    const OnBNameIndexBlock block = index.Block();
    Resolver resolver(OnBNameIndexEntryChain::GetSize);
    Resolver::ExternalNodesProviderMemory provider(block);
    OnBTreeSearchState state;
    const uint32_t hits = resolver.StartSearch(name.c_str(), block, provider, state);
    EXPECT_EQ(hits, state.GetCount());
    std::vector<Bytes> out;
    for (uint32_t i = 0; i < state.GetCount(); ++i)
        out.emplace_back(state.GetHit(i), state.GetHit(i) + state.GetHitSize(i));
    if (cut)
        *cut = resolver.WasCutShort();
    return out;
}

// The bytes an item writes for itself, used as the expected value when a hit is compared byte by
// byte.
Bytes NodeOf(const VariableKeyLengthIndexItem& item)
{
    Bytes node;
    item.CreateDataNode(node);
    return node;
}

// Makes an item with one entry that carries the id in two fields: the low 12 bits in the first,
// the rest in the second. Id 5000 (0x1388) becomes 0x388 and 1. IdOf reverses this, so the two
// have to change together.
std::unique_ptr<ShortChainItem> Named(const std::string& name, uint32_t id, uint8_t importance = 0)
{
    return std::make_unique<ShortChainItem>(
        name, std::vector<ShortEntry>{{static_cast<uint16_t>(id & 0xFFF), static_cast<uint16_t>(id >> 12), importance}});
}

// The id that Named gave, read from the first entry of a data node.
int IdOf(const uint8_t* node, uint32_t size)
{
    // Less than one 5-byte entry can't hold an id; -1 matches no id that the tests give out.
    if (size < 5)
        return -1;
    // Both fields are read low byte first. The lowest four bits of the first one are not part of
    // the id and are shifted out; the second field goes back above bit 12. For id 5000 this gives
    // 0x388 | (1 << 12) = 0x1388.
    return static_cast<int>(((node[0] | (node[1] << 8)) >> 4) | ((node[2] | (node[3] << 8)) << 12));
}

TEST(NameIndexResolverTest, RootLiesBehindTheOffsetArray)
{
    // Without further clusters the root follows the 2-byte count directly. Otherwise one 4-byte
    // offset more than there are clusters lies between them, so 3 clusters give 2 + 4 * 4 = 18.
    EXPECT_EQ(onbnameindex::RootOffset(0), 2u);
    EXPECT_EQ(onbnameindex::RootOffset(3), 18u);
    // A real block of 3 further clusters: every name is found through them.
    std::vector<std::unique_ptr<RawItem>> items;
    // The nodes are big enough that the builder moves them out of the root. The cluster count is
    // asserted below before the fixed offset 18 is used, since that offset holds for three
    // clusters and no other number.
    for (int i = 0; i < 3; ++i)
        items.push_back(std::make_unique<RawItem>(std::string(1, char('A' + i)), ShortChainBytes(1300, uint16_t(i))));
    const StoredIndex index = Store(2, items);
    uint32_t count = 0;
    ASSERT_TRUE(index.Block().GetClusterCount(count));
    EXPECT_EQ(count, 3u);
    const uint8_t* root = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(index.Block().GetRoot(root, size));
    // Comparing the pointers, not the contents, shows that GetRoot returns a view into the head
    // and no copy.
    EXPECT_EQ(root, index.m_head.data() + 18);
    for (int i = 0; i < 3; ++i) {
        const std::vector<Bytes> hits = Exact(index, std::string(1, char('A' + i)));
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0], ShortChainBytes(1300, uint16_t(i)));
    }
}

// AB is both a name and the start of two others, so its node hangs beside the branches for C and
// D. A search for AB must not collect what lies below, and a mere prefix such as A, or a branch
// that does not exist such as ABE, must give no hit in any mode.
TEST(NameIndexResolverTest, PrefixNameFindsItsOwnNodeOnly)
{
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        std::vector<std::unique_ptr<ShortChainItem>> items;
        items.push_back(Named("AB", 1, 7));
        items.push_back(Named("ABC", 2, 8));
        items.push_back(Named("ABD", 3, 9));
        const StoredIndex index = Store(mode, items);
        struct Case {
            const char* name;
            std::vector<int> ids;
        };
        const std::vector<Case> cases = {
            {"AB", {1}}, {"ABC", {2}}, {"ABD", {3}}, {"A", {}}, {"ABE", {}}, {"", {}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::vector<int> ids;
            for (const Bytes& hit : Exact(index, c.name))
                ids.push_back(IdOf(hit.data(), uint32_t(hit.size())));
            EXPECT_EQ(ids, c.ids);
        }
    }
}

// Mode 2 stores a name just as far as is needed to tell it from the others. ABC and AXY part at
// the second byte, so the data node of ABC lies right behind AB and the search for ABZ ends there
// with a hit. Mode 1 stores the whole name, where Z fails against C. A caller of an incomplete
// tree has to compare the full name itself.
TEST(NameIndexResolverTest, IncompleteTreeStopsAtTheUniquePrefix)
{
    std::vector<std::unique_ptr<ShortChainItem>> items;
    items.push_back(Named("ABC", 1));
    items.push_back(Named("AXY", 2));
    const StoredIndex incomplete = Store(2, items);
    const StoredIndex complete = Store(1, items);
    ASSERT_EQ(Exact(incomplete, "ABZ").size(), 1u) << "the rest of the name is not in the tree";
    EXPECT_TRUE(Exact(complete, "ABZ").empty());
}

// A data node is a chain of entries without a stored length, so its size comes from walking the
// flags in the first byte of each entry. GetSize5 and GetSize13 each read the node as their own
// kind whatever it holds; GetSize chooses between them by the bit 0x04. A chain that does not fit
// into the given bytes has size 0.
TEST(NameIndexResolverTest, DataNodeSizes)
{
    struct Case {
        Bytes node;
        uint32_t size5, size13, size;
    };
    Bytes shortThree(15, 0);
    // The bit 0x08 says that another 5-byte entry follows. It is set at 0 and 5 but not at 10, so
    // the chain ends after the third entry, at 15 bytes.
    shortThree[0] = 0x08;
    shortThree[5] = 0x08;
    Bytes longTwo(26, 0);
    // For 13-byte entries the bit 0x20 continues the chain: 0x24 at 0 goes on, 0x04 at 13 ends it,
    // which gives 26. Read as a 5-byte chain the same node stops after its first entry, because
    // 0x08 is not set.
    longTwo[0] = 0x24;
    longTwo[13] = 0x04;
    const std::vector<Case> cases = {
        {{0, 1, 2, 3, 4}, 5, 0, 5},
        {shortThree, 15, 13, 15},
        {Bytes(shortThree.begin(), shortThree.begin() + 14), 0, 13, 0}, // cut in the third entry
        {longTwo, 5, 26, 26},
        {Bytes(longTwo.begin(), longTwo.begin() + 25), 5, 0, 0},
        {{0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 5, 13, 13},
        {{}, 0, 0, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        const uint32_t n = static_cast<uint32_t>(c.node.size());
        EXPECT_EQ(OnBNameIndexEntryChain::GetSize5(c.node.data(), n), c.size5);
        EXPECT_EQ(OnBNameIndexEntryChain::GetSize13(c.node.data(), n), c.size13);
        EXPECT_EQ(OnBNameIndexEntryChain::GetSize(c.node.data(), n), c.size);
    }
}

TEST(NameIndexDistanceTest, WeightsCostsAndThresholds)
{
    // The weight at a depth is 256 / depth + 8 * depth in whole numbers: 264 at 1, 128 + 16 = 144
    // at 2, 42 + 48 = 90 at 6. Errors cost most at the start of a name, least around the sixth
    // byte, and more again far behind it.
    const std::vector<std::pair<uint32_t, uint32_t>> weights = {{1, 264}, {2, 144}, {4, 96}, {6, 90}, {16, 144}};
    for (const auto& [depth, w] : weights)
        EXPECT_EQ(Resolver::GetWeight(depth), w) << depth;

    struct Cost {
        uint8_t query, path;
        uint32_t weight, cost;
    };
    // An equal byte costs nothing, a byte of the same class a tenth of the weight rounded down (90
    // gives 9, 144 gives 14, 264 gives 26), and an unrelated byte the full weight. A and 0xC9 both
    // have a class, but not the same one, so they pay all 96.
    const std::vector<Cost> costs = {
        {'E', 0xC9, 90, 9}, {'E', 'F', 90, 90}, {'E', 'E', 90, 0}, {0xC9, 'E', 144, 14}, {'S', 0xDF, 264, 26},
        {'B', 'K', 90, 90}, // neither has a class: no relatives
        {' ', '-', 96, 9},  {'A', 0xC9, 96, 96},
    };
    for (const Cost& c : costs) {
        const uint8_t cls = Resolver::GetCharacterClass(c.query, Resolver::kNoClass);
        EXPECT_EQ(Resolver::SubstitutionCost(c.query, cls, c.path, c.weight), c.cost)
            << int(c.query) << " for " << int(c.path);
    }

    // The threshold grows as 50 + 18 * length and is capped at 200: length 1 gives 68, length 8
    // gives 194, and length 9 would give 212 and is held at 200.
    const std::vector<std::pair<uint32_t, uint32_t>> thresholds = {{1, 68}, {8, 194}, {9, 200}, {30, 200}};
    for (const auto& [length, threshold] : thresholds)
        EXPECT_EQ(Resolver::SecondPassThreshold(length), threshold) << length;

    struct Class {
        uint8_t byte, hint, result;
    };
    // With the hint 255 the class of the byte is looked up. With a class as hint the question is
    // whether the byte belongs to that class, and the answer is the hint itself or 255: 0xC9 is in
    // class 2, so hint 2 gives 2 and hint 1 gives 255.
    const std::vector<Class> classes = {
        {0xC9, 255, 2}, {0xC9, 2, 2}, {0xC9, 1, 255}, {'Z', 255, 255}, {0x27, 255, 0}, {0xDF, 255, 10},
        {0x59, 255, 7}, {0xDD, 7, 7},  {'A', 255, 1},   {0xC4, 1, 1},    {'N', 6, 6},    {0xD1, 255, 6},
    };
    for (const Class& c : classes)
        EXPECT_EQ(Resolver::GetCharacterClass(c.byte, c.hint), c.result) << int(c.byte) << " hint " << int(c.hint);
}

// ---- tolerant search ----

struct TolerantRun {
    // Hits in the order they were found. A name that both passes reach stands here twice, and
    // names holds the path for the hit at the same position.
    std::vector<int> ids;
    std::vector<std::string> names;
    // firstPass counts bytes of data nodes, while latest and firstBeyond are such byte counts
    // divided by 4. ModelSearch fills the same fields so that two runs can be compared one by one.
    uint32_t firstPass = 0, latest = 0, firstBeyond = 0;
    bool cut = false;
};

// Sets up a tolerant search, runs it through both passes and copies all that the tests look at,
// since the resolver ends with this function. The budget is in bytes of data nodes and covers both
// passes together. The state must be kFinished even for a broken block; cut is what tells that
// something could not be read.
TolerantRun Tolerant(const StoredIndex& index, const std::string& query, int32_t budget, bool completion,
                     bool firstPassOnly)
{
    const OnBNameIndexBlock block = index.Block();
    Resolver resolver(OnBNameIndexEntryChain::GetSize);
    Resolver::ExternalNodesProviderMemory provider(block);
    resolver.SetupTolerantSearch(query.c_str(), block, budget, completion, firstPassOnly, true);
    resolver.RunToEnd(provider);
    EXPECT_EQ(resolver.GetState(), Resolver::kFinished);
    TolerantRun run;
    const OnBTreeSearchState& results = resolver.GetResults();
    for (uint32_t i = 0; i < results.GetCount(); ++i)
        run.ids.push_back(IdOf(results.GetHit(i), results.GetHitSize(i)));
    run.names = resolver.GetResultNames();
    run.firstPass = resolver.GetFirstPassBytes();
    run.latest = resolver.GetLatestLength();
    run.firstBeyond = resolver.GetFirstBeyondLength();
    run.cut = resolver.WasCutShort();
    return run;
}

TEST(NameIndexResolverTest, BrokenBlocksEndTheSearch)
{
    struct Case {
        const char* title;
        Bytes head, clusters;
        const char* name;
        size_t hits;
    };
    // Each block breaks one rule of the format, and the name is chosen so that the search runs
    // into the broken place. The last case also has an intact path to a data node, and that hit
    // must survive the broken entry beside it.
    const std::vector<Case> cases = {
        {"a cluster that refers to itself", {1, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0x01, 0, 0, 0}, {0x01, 0, 0, 0}, "AB", 0},
        {"entries that lead back to their node", {0, 0, 0x06, 0x00, 'A', 0x00, 0x00, 'A'}, {}, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", 0},
        {"a child offset past the cluster", {0, 0, 0x02, 0x10, 'A'}, {}, "A", 0},
        {"a reference to a cluster the array does not hold", {0, 0, 0x09, 0x00, 0, 0}, {}, "A", 0},
        {"an offset array longer than the head", {5, 0, 0, 0}, {}, "A", 0},
        {"a data node that runs past the cluster", {0, 0, 0x32, 0x00, 'A', 0x08, 0, 0, 0, 0}, {}, "A", 0},
        {"a node of kind 3", {0, 0, 0x32, 0x00, 'A', 0x03}, {}, "A", 0},
        {"an entry list that runs past the cluster", {0, 0, 0x06, 0x30, 'B'}, {}, "A", 0},
        // Two entries for 'A': the first leads to a data node at 6, the second past the cluster.
        {"a hit beside a broken entry", {0, 0, 0x66, 0x00, 'A', 0x80, 0x0C, 'A', 0, 0, 0, 0, 0}, {}, "A", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        StoredIndex index{c.head, c.clusters};
        bool cut = false;
        EXPECT_EQ(Exact(index, c.name, &cut).size(), c.hits);
        // Cut has to be reported even where a hit came out, as the caller can't know whether more
        // names lay behind the broken place.
        EXPECT_TRUE(cut);
        // Completion is on, so the tolerant search also follows branches that the typed name alone
        // would not lead to.
        const TolerantRun run = Tolerant(index, c.name, 100000, true, false);
        EXPECT_TRUE(run.cut);
    }
}

TEST(NameIndexTolerantSearchTest, PassesFindNearNames)
{
    std::vector<std::unique_ptr<ShortChainItem>> items;
    const std::vector<std::string> names = {"BERLIN", "BERN", "BONN", "BREMEN", "BERLINCHEN"};
    for (size_t i = 0; i < names.size(); ++i)
        items.push_back(Named(names[i], uint32_t(i)));
    const StoredIndex index = Store(1, items);
    struct Case {
        const char* query;
        bool completion, firstPassOnly;
        // Names in neither list are left open on purpose of the table: for the second pass of
        // BERLIM it demands 0 and 4, forbids 2 and says nothing about 1 and 3.
        std::vector<int> found, notFound;
        uint32_t firstPassBytes;
    };
    const std::vector<Case> cases = {
        // BERLIN itself, and BERLINCHEN four untyped bytes further (distance 4).
        {"BERLIN", false, true, {0, 4}, {1, 2, 3}, 10},
        // A typo at the sixth byte costs 90: only the second pass (threshold 158) finds it.
        {"BERLIM", false, true, {}, {0, 1, 2, 3, 4}, 0},
        {"BERLIM", false, false, {0, 4}, {2}, 0},
        // An accent relative at depth 2 costs 14: second pass only.
        {"B\xC9RLIN", false, true, {}, {0, 1, 2, 3, 4}, 0},
        {"B\xC9RLIN", false, false, {0, 4}, {2}, 0},
        {"XYZ", false, false, {}, {0, 1, 2, 3, 4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + (c.completion ? " completion" : "") + (c.firstPassOnly ? " first" : ""));
        const TolerantRun run = Tolerant(index, c.query, 100000, c.completion, c.firstPassOnly);
        for (int id : c.found)
            EXPECT_NE(std::find(run.ids.begin(), run.ids.end(), id), run.ids.end()) << names[id];
        for (int id : c.notFound)
            EXPECT_EQ(std::find(run.ids.begin(), run.ids.end(), id), run.ids.end()) << names[id];
        EXPECT_EQ(run.firstPass, c.firstPassBytes);
        EXPECT_FALSE(run.cut);
        // Asserted because the loop below indexes names by the positions in ids.
        ASSERT_EQ(run.names.size(), run.ids.size());
        for (size_t i = 0; i < run.ids.size(); ++i)
            EXPECT_EQ(run.names[i].substr(0, 1), "B");
    }
    // With completion every name below the typed prefix comes, in the tree's order; the second
    // pass (threshold 104) finds them again.
    EXPECT_EQ(Tolerant(index, "BER", 100000, true, true).ids, (std::vector<int>{0, 4, 1}));
    // The passes do not remove each other's hits, so the same three names come twice. The length 3
    // gives the second pass the threshold 50 + 54 = 104.
    const TolerantRun both = Tolerant(index, "BER", 100000, true, false);
    EXPECT_EQ(both.ids, (std::vector<int>{0, 4, 1, 0, 4, 1}));
    EXPECT_EQ(both.names, (std::vector<std::string>{"BERLIN", "BERLINCHEN", "BERN", "BERLIN", "BERLINCHEN", "BERN"}));
    // Three nodes of 5 bytes each. The second pass adds nothing to this value or to the latest
    // length, which stays at 15 / 4 = 3.
    EXPECT_EQ(both.firstPass, 15u);
    EXPECT_EQ(both.latest, 15u >> 2);
}

// The queries have 25, 27 and 40 bytes, more than the distance table holds; ModelSearch works with
// 20 rows and columns, the first of each being the empty prefix. Later bytes no longer change the
// distance, which is why the long name is still found with XX behind it.
TEST(NameIndexTolerantSearchTest, LongQueriesStayInsideTheTable)
{
    std::vector<std::unique_ptr<ShortChainItem>> items;
    const std::string longName = "SANKT GEORGEN AM LAENGSEE";
    items.push_back(Named(longName, 1));
    items.push_back(Named("SANKT PETER", 2));
    const StoredIndex index = Store(1, items);
    for (const std::string& q : {longName, longName + "XX", std::string(40, 'S')}) {
        SCOPED_TRACE(q);
        const TolerantRun run = Tolerant(index, q, 100000, false, false);
        // Just the two queries that begin with the long name must find it. For the row of S the
        // test asks no more than that the search ends without being cut.
        if (q.compare(0, longName.size(), longName) == 0) {
            EXPECT_NE(std::find(run.ids.begin(), run.ids.end(), 1), run.ids.end());
        }
        EXPECT_FALSE(run.cut);
    }
}

// The complete tree holds the long name byte by byte, deeper than the walk has frames for. The
// name A ends at depth 2, where its closing zero costs 128 + 16 = 144 against a second-pass
// threshold of 200. Zero sorts before the letter A, so this hit is made before the deep branch is
// entered.
TEST(NameIndexTolerantSearchTest, EndsAtFiftyFramesKeepingItsResults)
{
    std::vector<std::unique_ptr<ShortChainItem>> items;
    items.push_back(Named("A", 1));
    items.push_back(Named(std::string(60, 'A'), 2));
    const StoredIndex index = Store(1, items);
    const TolerantRun run = Tolerant(index, std::string(60, 'A'), 100000, false, false);
    EXPECT_TRUE(run.cut);
    EXPECT_EQ(run.ids, (std::vector<int>{1})) << "the short name, found before the walk ran out of frames";
}

TEST(NameIndexTolerantSearchTest, BudgetEndsTheCompletion)
{
    // 40 names of 1,000 bytes each below K; the first pass has 10,000 bytes.
    std::vector<std::unique_ptr<ShortChainItem>> items;
    // 200 entries of 5 bytes make 1,000 bytes per name. The numbers 100 to 139 all have three
    // digits, so the sorted order of the names is also the order of the ids.
    for (int i = 0; i < 40; ++i)
        items.push_back(std::make_unique<ShortChainItem>("K" + std::to_string(100 + i),
                                                         std::vector<ShortEntry>(200, {uint16_t(i), 0, 0})));
    const StoredIndex index = Store(1, items);
    std::vector<int> first11;
    // After ten names the budget of 10,000 is exactly 0, which is not yet below 0, so an eleventh
    // name comes in and the pass ends at 11,000 bytes. Hence ids 0 to 10.
    for (int i = 0; i <= 10; ++i)
        first11.push_back(i);
    const TolerantRun firstOnly = Tolerant(index, "K", 100000, true, true);
    EXPECT_EQ(firstOnly.ids, first11) << "the completion stops once the budget is below 0";
    EXPECT_EQ(firstOnly.firstPass, 11000u);
    // The first pass used 11,000 of the 100,000 bytes. The remaining 89,000 are enough for all 40
    // names, which the second pass lists from the start again.
    EXPECT_EQ(Tolerant(index, "K", 100000, true, false).ids.size(), 11u + 40u);
    // The first pass runs on its own budget and still takes 11,000 bytes. What it used is then
    // taken from the caller's 5,000, which leaves -6,000.
    EXPECT_EQ(Tolerant(index, "K", 5000, true, false).ids, first11) << "no budget left for a second pass";
}

// ---- a plain recursive walk over the sorted names, as the tree is meant to be searched ----

class ModelSearch {
public:
    // A node of the tree is modelled as a range of this list, so the names must be sorted by
    // unsigned byte and be distinct: two equal names would form a range that never shrinks to one.
    // The list is held by reference and has to outlive the model. With complete set the tree
    // stores whole names, as in mode 1, otherwise unique prefixes, as in mode 2.
    ModelSearch(const std::vector<std::string>& sorted, bool complete) : m_names(sorted), m_complete(complete) {}

    TolerantRun Run(const std::string& query, int32_t callerBudget, bool completion, bool firstPassOnly)
    {
        m_query = query;
        m_completionFlag = completion;
        m_run = TolerantRun();
        m_bytes = 0;
        m_budget = Resolver::kFirstPassBudget;
        m_bookkeeping = true;
        m_noDataYet = true;
        // m_d[i][d] is the distance between the first i bytes of the query and the first d bytes
        // of the path. Along row 0 each surplus path byte costs 1; down column 0 each query byte
        // without a counterpart costs 256. Distance writes neither of these borders, so both
        // passes can share them.
        for (int d = 0; d < 20; ++d)
            m_d[0][d] = d;
        for (int i = 0; i < 20; ++i)
            m_d[i][0] = 256 * i;
        Pass(Resolver::kFirstPassThreshold);
        // May be more than the budget itself, since the last node is charged in full and the rest
        // can go below 0.
        m_run.firstPass = uint32_t(Resolver::kFirstPassBudget - m_budget);
        // From here on Found leaves latest and firstBeyond alone, so both describe the first pass
        // even when a second one follows.
        m_bookkeeping = false;
        m_budget = callerBudget - int32_t(m_run.firstPass);
        if (m_budget >= 1 && !firstPassOnly)
            Pass(Resolver::SecondPassThreshold(uint32_t(query.size())));
        m_run.latest >>= 2;
        m_run.firstBeyond >>= 2;
        return m_run;
    }

private:
    // The names first up to, but not including, last that share the byte key at one position. Key
    // 0 stands for the name that ends there.
    struct Child {
        uint8_t key;
        uint32_t first, last;
    };
    // Past its end a name reads as zero, so it behaves like a terminated string and a position may
    // be asked for without checking the length first.
    uint8_t Byte(uint32_t item, uint32_t pos) const { return pos < m_names[item].size() ? uint8_t(m_names[item][pos]) : 0; }

    // m_depth counts from 1, like the columns of the distance table, while the d of Walk counts
    // from 0. They move together while bytes are compared; during completion m_depth stands still
    // and d alone goes on.
    void Pass(uint32_t threshold)
    {
        m_threshold = threshold;
        m_depth = 1;
        m_path.clear();
        Walk(0, uint32_t(m_names.size()), 0);
    }
    // Says whether the tree has a data node here instead of entries. An incomplete tree has one as
    // soon as a single name is left. A complete tree also needs that name to be at its end: below
    // BER the branch N leads straight to the node of BERN, whereas BERLIN needs an entry with key
    // 0, because BERLINCHEN goes on from the same place.
    bool IsData(uint32_t first, uint32_t last, uint32_t d) const
    {
        if (last - first > 1)
            return false;
        if (!m_complete)
            return true;
        return !(d == 0 ? Byte(first, 0) != 0 : Byte(first, d - 1) != 0 && Byte(first, d) != 0);
    }
    // Groups neighbours with the same byte at position d. This relies on the sorted order, which
    // keeps equal bytes together and puts a name that ends here, with key 0, in front of the
    // longer ones.
    std::vector<Child> Children(uint32_t first, uint32_t last, uint32_t d) const
    {
        std::vector<Child> out;
        for (uint32_t i = first; i < last;) {
            uint32_t j = i + 1;
            while (j < last && Byte(j, d) == Byte(i, d))
                ++j;
            out.push_back({Byte(i, d), i, j});
            i = j;
        }
        return out;
    }
    void Found(uint32_t item)
    {
        m_run.ids.push_back(int(item));
        m_run.names.push_back(m_path);
        // Named gives an item one entry, so a node always counts 5 bytes here. The model would
        // disagree with an index whose items have longer chains.
        m_bytes += 5;
        m_budget -= 5;
        if (m_bookkeeping) {
            m_run.latest = m_bytes;
            // Set at most once in a run: the first node found must already lie behind the typed
            // length, and completion must not yet have turned to the longer names.
            if (m_noDataYet && m_run.firstBeyond == 0 && m_depth > m_query.size())
                m_run.firstBeyond = m_bytes;
            m_noDataYet = false;
        }
    }
    // Fills column d for the path byte key from column d - 1 and returns the distance so far. A
    // caller therefore has to go down the tree depth by depth. Past the last column nothing is
    // computed and the value of column 19 stands for the rest.
    int Distance(uint8_t key, uint32_t d)
    {
        const uint32_t n = uint32_t(m_query.size());
        const uint32_t rows = std::min<uint32_t>(n, 19);
        if (d >= 20)
            return m_d[rows][19];
        // The end of a name behind the typed length is no error, so its zero byte weighs nothing.
        const int w = (d > n && key == 0) ? 0 : int(256 / d + 8 * d);
        for (uint32_t i = 1; i <= rows; ++i) {
            const uint8_t q = uint8_t(m_query[i - 1]);
            int sub = w;
            // Same order as the resolver's costs: equal bytes are free, bytes of one class cost a
            // tenth, and others keep the full weight set above. The second lookup passes the query
            // byte's class as the hint, so it tests for that very class.
            if (q == key)
                sub = 0;
            else if (Resolver::GetCharacterClass(q, 255) != 255 &&
                     Resolver::GetCharacterClass(key, Resolver::GetCharacterClass(q, 255)) != 255)
                sub = w / 10;
            // The cheapest of three ways: the query byte has no counterpart (weight), the path has
            // a surplus byte (1), or the two bytes face each other. Surplus bytes are this cheap
            // so that BERLIN reaches BERLINCHEN at distance 4.
            m_d[i][d] = std::min({m_d[i - 1][d] + w, m_d[i][d - 1] + 1, m_d[i - 1][d - 1] + sub, 0x7FFF});
        }
        // While the path is shorter than the query it is compared with an equally long start of
        // the query, so bytes not reached yet do not count. Beyond that the whole query is
        // compared, up to 19 bytes.
        return m_d[std::min(d, rows)][d];
    }
    // Follows one node. Up to the typed length a child is entered if its distance stays below the
    // threshold; behind it, with completion on, the children are taken without any distance. The
    // budget ends completion alone, the compared part does not look at it.
    void Walk(uint32_t first, uint32_t last, uint32_t d)
    {
        if (IsData(first, last, d)) {
            Found(first);
            return;
        }
        const std::vector<Child> children = Children(first, last, d);
        if (m_completionFlag && m_depth > m_query.size()) {
            // A name that ends at this node comes before the longer ones. The budget is tested
            // before each child, so a node that overdraws it is still kept and nothing further is
            // started.
            for (const Child& c : children) {
                if (m_budget < 0)
                    return;
                if (c.key == 0)
                    Walk(c.first, c.last, d + 1);
            }
            if (m_budget < 0)
                return;
            // A node found among the longer names must not count as the first one beyond the typed
            // length.
            m_noDataYet = false;
            for (const Child& c : children) {
                if (m_budget < 0)
                    return;
                if (c.key == 0)
                    continue;
                // The path is pushed and popped here because m_depth does not move during
                // completion and can't serve as its length, as it does in the compared part below.
                m_path.push_back(char(c.key));
                Walk(c.first, c.last, d + 1);
                m_path.pop_back();
            }
            return;
        }
        for (const Child& c : children) {
            // Each sibling overwrites the column of this depth, so its subtree has to be walked
            // before the next sibling is measured. Deeper levels write later columns only and
            // leave the one to the left, which the next sibling needs, as it was.
            if (uint32_t(Distance(c.key, m_depth)) >= m_threshold)
                continue;
            // Cuts off what the previous sibling and its subtree left behind; this branch has no
            // pop_back.
            m_path.resize(m_depth - 1);
            m_path.push_back(char(c.key));
            ++m_depth;
            Walk(c.first, c.last, d + 1);
            --m_depth;
        }
    }

    const std::vector<std::string>& m_names;
    bool m_complete;
    std::string m_query;
    bool m_completionFlag = false;
    TolerantRun m_run;
    uint32_t m_bytes = 0;
    int32_t m_budget = 0;
    bool m_bookkeeping = true, m_noDataYet = true;
    int m_d[20][20] = {};
    uint32_t m_threshold = 0, m_depth = 1;
    std::string m_path;
};

TEST(NameIndexTolerantSearchTest, AgreesWithAPlainWalkOverTheNames)
{
    std::vector<std::string> names;
    // Names of at most 36 bytes stay below the fifty frames at which the resolver gives up, so the
    // comparison can demand that no search is cut short.
    for (const std::string& n : GenerateNames(3000, 42))
        if (n.size() <= 36)
            names.push_back(n);
    names.resize(std::min<size_t>(names.size(), 1500));
    // Byte order as unsigned values, which the ranges of the model depend on. The id given below
    // is the position in this order, so an id of the resolver and an index of the model mean the
    // same name.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::strcmp(a.c_str(), b.c_str()) < 0;
    });
    std::vector<std::unique_ptr<ShortChainItem>> items;
    for (size_t i = 0; i < names.size(); ++i)
        items.push_back(Named(names[i], uint32_t(i)));

    // A fixed start value makes the queries the same in every run, so a failure can be repeated.
    // The upper bits are used because the low bits of such a generator repeat quickly. The state
    // runs on from mode 1 to mode 2, which thus get different queries.
    uint64_t state = 20261216;
    const auto next = [&state](uint64_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % n;
    };
    const char* const kLetters = "ABEINORSTU\xC9\xC4\xD6\xDC\xDF -";
    // The model knows the complete and the unique-prefix tree, which are modes 1 and 2.
    for (int mode : {1, 2}) {
        VariableKeyLengthIndexCounts counts;
        const StoredIndex index = Store(mode, items, &counts);
        EXPECT_GT(counts.m_clusters, 0u) << "the walk crosses clusters";
        ModelSearch model(names, mode == 1);
        for (int q = 0; q < 300; ++q) {
            const std::string& base = names[next(names.size())];
            // At least one byte and at most the whole name, then up to two edits. An erase can
            // empty the query; the loop stops then, as next(0) would divide by zero.
            std::string query = base.substr(0, 1 + next(base.size()));
            for (uint64_t edits = next(3); edits > 0 && !query.empty(); --edits) {
                const size_t at = next(query.size());
                switch (next(4)) {
                case 0:
                    query[at] = kLetters[next(std::strlen(kLetters))];
                    break;
                case 1:
                    query.erase(at, 1);
                    break;
                case 2:
                    query.insert(query.begin() + long(at), kLetters[next(std::strlen(kLetters))]);
                    break;
                default:
                    if (at + 1 < query.size())
                        std::swap(query[at], query[at + 1]);
                }
            }
            const bool completion = next(2) == 0;
            const bool firstOnly = next(4) == 0;
            // The smallest budget is used up by twelve nodes of 5 bytes, so it often leaves no
            // second pass; the others allow one after a small first pass.
            const int32_t budgets[] = {60, 5000, 100000};
            const int32_t budget = budgets[next(3)];
            SCOPED_TRACE("mode " + std::to_string(mode) + " query '" + query + "'" + (completion ? " completion" : "") +
                         (firstOnly ? " first" : "") + " budget " + std::to_string(budget));
            const TolerantRun stored = Tolerant(index, query, budget, completion, firstOnly);
            const TolerantRun expected = model.Run(query, budget, completion, firstOnly);
            // Asserted, since a difference in the hits would make the comparisons below fail as
            // well and hide the first cause.
            ASSERT_EQ(stored.ids, expected.ids);
            EXPECT_EQ(stored.names, expected.names);
            EXPECT_EQ(stored.firstPass, expected.firstPass);
            EXPECT_EQ(stored.latest, expected.latest);
            EXPECT_EQ(stored.firstBeyond, expected.firstBeyond);
            EXPECT_FALSE(stored.cut);
        }
    }
}

// ---- large generated indexes ----

class LargeIndexTest : public testing::Test {
protected:
    static constexpr uint32_t kNames = 100000;
    // The names are generated once for the whole fixture, as 100,000 of them are needed by each
    // test. The tests share them and must not change them.
    static void SetUpTestSuite()
    {
        s_names = new std::vector<std::string>(GenerateNames(kNames, 7));
    }
    static void TearDownTestSuite()
    {
        delete s_names;
        s_names = nullptr;
    }
    static std::vector<std::string>* s_names;
};
std::vector<std::string>* LargeIndexTest::s_names = nullptr;

TEST_F(LargeIndexTest, EveryNameIsFoundWithItsOwnNodeOnly)
{
    const std::vector<std::string>& names = *s_names;
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        std::vector<std::unique_ptr<VariableKeyLengthIndexItem>> items;
        for (uint32_t i = 0; i < kNames; ++i) {
            // Mode 2 gets the 13-byte entries and the other modes the 5-byte ones, and every
            // seventh name gets a second entry, so both chain formats are covered with one and two
            // entries.
            if (mode == 2) {
                std::vector<LongEntry> entries{{int32_t(i), -int32_t(i), uint16_t(i), uint16_t(i >> 16)}};
                if (i % 7 == 0)
                    entries.push_back({1, 2, 3, 4});
                items.push_back(std::make_unique<LongChainItem>(names[i], std::move(entries)));
            } else {
                // Mode 0 alone gets importances, for every tenth name and in the range 1 to 200.
                // The second entry takes half of it.
                const uint8_t importance = mode == 0 && i % 10 == 0 ? uint8_t(1 + i % 200) : 0;
                std::vector<ShortEntry> entries{{uint16_t(i & 0xFFF), uint16_t(i >> 12), importance}};
                if (i % 7 == 0)
                    entries.push_back({uint16_t(i & 0xFFF), 999, uint8_t(importance / 2)});
                items.push_back(std::make_unique<ShortChainItem>(names[i], std::move(entries)));
            }
        }
        VariableKeyLengthIndexCounts counts;
        const StoredIndex index = Store(mode, items, &counts);
        EXPECT_GT(counts.m_clusters, 10u);
        // Every cluster fits its format: the standard one at most 3,800 bytes (its data nodes are
        // small), the hierarchy's within the 13-bit entry offsets.
        uint32_t clusterCount = 0;
        ASSERT_TRUE(index.Block().GetClusterCount(clusterCount));
        const uint32_t limit = mode == 2 ? VariableKeyLengthTree::kStandardClusterLimit : onbnameindex::kOffsetLimit;
        const uint8_t* root = nullptr;
        uint32_t rootSize = 0;
        ASSERT_TRUE(index.Block().GetRoot(root, rootSize));
        EXPECT_LE(rootSize, limit);
        Resolver::ExternalNodesProviderMemory clusters(index.Block());
        for (uint32_t c = 0; c < clusterCount; ++c) {
            const uint8_t* node = nullptr;
            uint32_t size = 0;
            ASSERT_TRUE(clusters.GetNode(c, node, size));
            EXPECT_LE(size, limit) << "cluster " << c;
        }
        // Stops after five wrong names, so a broken index does not print a message for each of the
        // 100,000.
        uint32_t wrong = 0;
        for (uint32_t i = 0; i < kNames && wrong < 5; ++i) {
            // Starts as true, so the check below passes only if Exact really wrote false.
            bool cut = true;
            const std::vector<Bytes> hits = Exact(index, names[i], &cut);
            if (hits.size() != 1 || hits[0] != NodeOf(*items[i]) || cut) {
                ADD_FAILURE() << "'" << names[i] << "': " << hits.size() << " hits";
                ++wrong;
            }
        }

        // One typo inside a name, found by the tolerant search.
        for (uint32_t i = 0, tried = 0; i < kNames && tried < 3; i += 997) {
            if (names[i].size() < 8)
                continue;
            ++tried;
            std::string typo = names[i];
            // The byte has to change, so a Q becomes an X. At the sixth byte an unrelated letter
            // costs 90, while names of 8 and more bytes have a threshold of at least 194.
            typo[5] = typo[5] == 'Q' ? 'X' : 'Q';
            const OnBNameIndexBlock block = index.Block();
            Resolver resolver(OnBNameIndexEntryChain::GetSize);
            Resolver::ExternalNodesProviderMemory provider(block);
            resolver.SetupTolerantSearch(typo.c_str(), block, 1 << 20, false, false, false);
            resolver.RunToEnd(provider);
            const OnBTreeSearchState& results = resolver.GetResults();
            const Bytes own = NodeOf(*items[i]);
            bool found = false;
            // Other names may be just as near, so the test looks for the node among all hits and
            // does not demand that it be the only one.
            for (uint32_t k = 0; k < results.GetCount() && !found; ++k)
                found = Bytes(results.GetHit(k), results.GetHit(k) + results.GetHitSize(k)) == own;
            EXPECT_TRUE(found) << "'" << typo << "' for '" << names[i] << "'";
        }

        // The block cut short: a search finds a name's own node or nothing, and reads nothing
        // past the cut (the copies below end exactly there).
        for (const bool cutHead : {false, true}) {
            StoredIndex cut;
            if (cutHead) {
                // The offset array stays whole; the root cluster loses its second half.
                uint32_t count = 0;
                ASSERT_TRUE(index.Block().GetClusterCount(count));
                // Cutting behind the offset array keeps all references to clusters readable, so
                // the damage is confined to the root's own entries.
                const size_t rootAt = onbnameindex::RootOffset(count);
                cut.m_head.assign(index.m_head.begin(), index.m_head.begin() + long(rootAt + (index.m_head.size() - rootAt) / 2));
                cut.m_data = index.m_data;
            } else {
                cut.m_head = index.m_head;
                // The offset array in the head is unchanged and still names clusters whose bytes
                // are now gone; the search has to notice that from the sizes.
                cut.m_data.assign(index.m_data.begin(), index.m_data.begin() + long(index.m_data.size() / 2));
            }
            cut.m_head.shrink_to_fit();
            cut.m_data.shrink_to_fit();
            uint32_t found = 0, missed = 0;
            for (uint32_t i = 0; i < kNames; i += 37) {
                bool wasCut = false;
                const std::vector<Bytes> hits = Exact(cut, names[i], &wasCut);
                // A missing hit is accepted only together with the cut flag, otherwise a caller
                // would take the name for absent.
                if (hits.empty()) {
                    ++missed;
                    EXPECT_TRUE(wasCut) << names[i];
                } else {
                    ++found;
                    ASSERT_EQ(hits.size(), 1u) << names[i];
                    EXPECT_EQ(hits[0], NodeOf(*items[i])) << names[i];
                }
            }
            // Both kinds must occur: without hits the cut would have destroyed everything, without
            // misses it would have tested nothing.
            EXPECT_GT(found, 0u);
            EXPECT_GT(missed, 0u);
            // The tolerant search over the cut block ends too.
            const OnBNameIndexBlock block = cut.Block();
            Resolver resolver(OnBNameIndexEntryChain::GetSize);
            Resolver::ExternalNodesProviderMemory provider(block);
            // The large budget leaves the second pass far more than the 10,000 bytes of the first,
            // so the search runs into the missing parts instead of ending early for lack of
            // budget.
            resolver.SetupTolerantSearch("", block, 1 << 24, true, false, false);
            resolver.RunToEnd(provider);
            EXPECT_EQ(resolver.GetState(), Resolver::kFinished);
            EXPECT_TRUE(resolver.WasCutShort());
        }
    }
}

TEST_F(LargeIndexTest, TheBytesDoNotDependOnTheThreads)
{
    const std::vector<std::string>& names = *s_names;
    std::vector<std::unique_ptr<ShortChainItem>> items;
    for (uint32_t i = 0; i < kNames; ++i)
        items.push_back(Named(names[i], i, uint8_t(i % 3 == 0 ? i % 251 : 0)));
    // The thread count belongs to the shared pool and would carry over into other tests. It is put
    // back before the first ASSERT, which could leave the function.
    const unsigned before = WorkerPool::ThreadCount();
    std::vector<VariableKeyLengthIndexResult> results;
    for (unsigned threads : {1u, 4u}) {
        WorkerPool::SetSharedThreadCount(threads);
        results.push_back(BuildInMode(0, ItemView(items)));
    }
    WorkerPool::SetSharedThreadCount(before);
    ASSERT_TRUE(results[0].m_ok && results[1].m_ok);
    EXPECT_GT(results[0].m_clusters.size(), 256u) << "clusters written on several threads";
    // Root and clusters are compared in full, including the order of the clusters, because
    // references between clusters are numbers into that order.
    EXPECT_EQ(results[0].m_root, results[1].m_root);
    EXPECT_EQ(results[0].m_clusters, results[1].m_clusters);
}

} // namespace
