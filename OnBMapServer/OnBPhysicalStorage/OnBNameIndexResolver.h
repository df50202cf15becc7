// Searches in a stored name index (layout: OnBNameIndexFormat.h).
//
// Exact search (StartSearch): follows the name's bytes, its terminating zero included, through
// the index nodes; every data node reached is a hit (an index may hold several entries with the
// same key byte). The export reads every name back this way.
//
// Tolerant search (SetupTolerantSearch, then Run until GetState() is kFinished): a resumable job
// that walks the tree depth first with a weighted edit distance between the typed query and the
// path of key bytes, accented letters counting as near relatives of the plain letter. A first
// pass keeps to a distance below 10, a second one (unless only the first is asked for) below
// 18 x query length + 50, at most 200. Below a path that has consumed the whole query, with the
// completion flag, every name is collected. When the walk reaches a reference to a cluster, Run
// returns with the cluster's index (GetRequestedCluster); the caller loads it, hands it over
// with SetPendingCluster and calls Run again (RunToEnd does this from a nodes provider).
//
// Distance of an entry at tree depth d (path bytes 1..d, query bytes 1..n), D[i][d] for i query
// bytes against d path bytes, in a table of 20 x 20 (0..19 each):
//   w = 256 / d + 8d, but 0 when d > n and the entry's key byte is 0
//   D[i][d] = min(D[i-1][d] + w, D[i][d-1] + 1, D[i-1][d-1] + cost(query byte i, path byte d))
//   cost = 0 equal, w / 10 same character class, w otherwise
// The entry's distance is D[min(d, n)][d]; rows beyond 19 are never filled, and from depth 20 on
// the value at depth 19 (row min(n, 19)) stands. Row 0 and column 0 hold the initial values
// (D[0][d] = d, D[i][0] = 256 i unless the caller gives others).
//
// Invariants:
//  1. No search reads a byte outside its block: every node, entry, reference and data node is
//     checked against the end of its cluster, and a cluster index against the offset array.
//  2. A search that meets a broken layout, runs out of frames (50) or of steps (a tree of the
//     block's size is visited at most once per pass) stops there, keeps what it found and
//     reports WasCutShort().
#ifndef ONB_ONBNAMEINDEXRESOLVER_H
#define ONB_ONBNAMEINDEXRESOLVER_H

#include <cstdint>
#include <string>
#include <vector>

// Bytes of the data node at node, given that 'available' bytes follow from there; 0 when the
// node runs past them.
using OnBNameIndexDataNodeSize = uint32_t (*)(const uint8_t* node, uint32_t available);

// Data nodes of the city-name and postal-code indexes: chains of entries.
//   5-byte entries   bit 2 of the first byte clear; bit 3 of an entry's byte 0: another follows
//   13-byte entries  bit 2 of the first byte set;   bit 5 of an entry's byte 0: another follows
namespace OnBNameIndexEntryChain {
constexpr uint32_t kShortEntrySize = 5;
constexpr uint8_t kShortMoreBit = 0x08;
constexpr uint32_t kLongEntrySize = 13;
constexpr uint8_t kLongMoreBit = 0x20;
constexpr uint8_t kLongChainBit = 0x04;

uint32_t GetSize5(const uint8_t* node, uint32_t available);
uint32_t GetSize13(const uint8_t* node, uint32_t available);
// By bit 2 of the first byte.
uint32_t GetSize(const uint8_t* node, uint32_t available);
} // namespace OnBNameIndexEntryChain

// A stored index in memory: the head (offset array, then the root cluster) and the further
// clusters.
struct OnBNameIndexBlock {
    const uint8_t* m_head = nullptr;
    uint32_t m_headSize = 0;
    const uint8_t* m_clusters = nullptr;
    uint32_t m_clustersSize = 0;

    // Cluster count from the offset array; false when the head cannot hold its array.
    bool GetClusterCount(uint32_t& count) const;
    // The root node and the bytes of the root cluster from it; false for a head too short.
    bool GetRoot(const uint8_t*& root, uint32_t& size) const;
};

// Data nodes found by a search, one after another.
class OnBTreeSearchState {
public:
    void Add(const uint8_t* bytes, uint32_t size);
    void Clear();
    uint32_t GetCount() const { return m_count; }
    const std::vector<uint8_t>& GetBytes() const { return m_bytes; }
    uint32_t GetHitOffset(uint32_t i) const { return m_starts[i]; }
    uint32_t GetHitSize(uint32_t i) const
    {
        return (i + 1 < m_starts.size() ? m_starts[i + 1] : static_cast<uint32_t>(m_bytes.size())) - m_starts[i];
    }
    const uint8_t* GetHit(uint32_t i) const { return m_bytes.data() + m_starts[i]; }

private:
    uint32_t m_count = 0;
    std::vector<uint8_t> m_bytes;
    std::vector<uint32_t> m_starts;
};

// Receives storage notifications (nothing here sends any).
class OnBStorageListener {
public:
    virtual ~OnBStorageListener() = default;
    virtual void OnStorageNotification() {}
};

class OnBGeoAsyncJobHandler : public OnBStorageListener {
public:
    enum State : uint32_t {
        kNew = 0,
        kStarted = 1,
        kFirstPassDone = 2,
        kSecondPassRunning = 3,
        kPassesDone = 4,
        kFinished = 12,
    };
    ~OnBGeoAsyncJobHandler() override = default;
    virtual void Run() = 0;
    virtual void OnJobNotification() {}

    // Stores the argument, sets kStarted and traces the start.
    void Start(uint32_t argument);
    uint32_t GetState() const { return m_state; }
    uint32_t GetArgument() const { return m_argument; }

protected:
    uint32_t m_state = kNew;
    uint32_t m_argument = 0;
};

class OnBNameIndexResolver : public OnBGeoAsyncJobHandler {
public:
    static constexpr uint32_t kMaxFrames = 50;
    static constexpr uint32_t kTableSize = 20;
    static constexpr int32_t kFirstPassBudget = 10000;
    static constexpr uint32_t kFirstPassThreshold = 10;
    static constexpr uint32_t kMaxThreshold = 200;
    static constexpr uint8_t kNoClass = 255;

    // Gives the cluster of an index: its first byte and the bytes from there to its end.
    class ExternalNodesProvider {
    public:
        explicit ExternalNodesProvider(const uint8_t* base) : m_base(base) {}
        virtual ~ExternalNodesProvider() = default;
        // False when the block does not hold that cluster.
        virtual bool GetNode(uint32_t index, const uint8_t*& node, uint32_t& size) = 0;

    protected:
        const uint8_t* m_base; // the block's offset array
    };
    class ExternalNodesProviderMemory : public ExternalNodesProvider {
    public:
        explicit ExternalNodesProviderMemory(const OnBNameIndexBlock& block);
        bool GetNode(uint32_t index, const uint8_t*& node, uint32_t& size) override;

    private:
        OnBNameIndexBlock m_block;
        uint32_t m_count = 0;
    };

    // Frame of the tolerant walk.
    struct OnBTreeSearchData {
        enum Kind : uint8_t { kFirst = 0, kEndOfName = 1, kCompletion = 2, kTolerant = 3, kLoaded = 4 };
        enum Phase : uint8_t { kFresh = 0, kTolerantScan = 1, kEndScan = 2, kRestScan = 3 };
        const uint8_t* m_node = nullptr;
        uint32_t m_available = 0; // bytes from m_node to the end of its cluster
        uint32_t m_entry = 0;     // next entry to look at
        const uint8_t* m_clusterBase = nullptr;
        uint32_t m_clusterSize = 0;
        uint8_t m_completion = 0;
        uint8_t m_kind = kFirst;
        uint8_t m_phase = kFresh;
        uint8_t m_entriesEnded = 0;
    };

    explicit OnBNameIndexResolver(OnBNameIndexDataNodeSize sizeFunction);

    // ---- exact search ----
    // Adds every data node found for the name to state; result: the number added.
    uint32_t StartSearch(const char* name, const OnBNameIndexBlock& block, ExternalNodesProvider& provider,
                         OnBTreeSearchState& state);

    // ---- tolerant search ----
    // Resets the job: query (its first bytes up to the zero), byte budget of all results, the
    // completion flag (collect everything below a consumed query), the first pass alone, and
    // whether the paths of the results are kept as names.
    void SetupTolerantSearch(const char* query, const OnBNameIndexBlock& block, int32_t byteBudget, bool completion,
                             bool firstPassOnly, bool collectNames);
    // Initial values of the table's row 0 (d = 0..19) and column 0 (i = 0..19).
    void SetInitialDistances(const int16_t* row0, const int16_t* column0);
    void Run() override;
    // Runs the job to its end, loading clusters from the provider.
    void RunToEnd(ExternalNodesProvider& provider);
    bool IsWaitingForCluster() const { return m_resume != 0; }
    uint32_t GetRequestedCluster() const { return m_requestedCluster; }
    // The cluster asked for (null when it cannot be had: the walk goes on without it).
    void SetPendingCluster(const uint8_t* node, uint32_t size);

    const OnBTreeSearchState& GetResults() const { return m_results; }
    const std::vector<std::string>& GetResultNames() const { return m_resultNames; }
    uint32_t GetFirstPassBytes() const { return m_firstPassBytes; }
    uint32_t GetLatestLength() const { return m_latestLength; }
    uint32_t GetFirstBeyondLength() const { return m_firstBeyondLength; }
    uint32_t GetThreshold() const { return m_threshold; }

    // Both searches.
    bool WasCutShort() const { return m_cutShort; }

    // ---- distance parts ----
    // With a class (0..10) as hint: that class when the byte is in it, else 255; with 255: the
    // first class holding the byte, 255 when none does.
    static uint8_t GetCharacterClass(uint8_t byte, uint8_t hint);
    static uint32_t GetWeight(uint32_t depth);
    // Cost of typing queryByte (of class queryClass) where the path has pathByte.
    static uint32_t SubstitutionCost(uint8_t queryByte, uint8_t queryClass, uint8_t pathByte, uint32_t weight);
    static uint32_t SecondPassThreshold(uint32_t queryLength);

private:
    bool ExactNode(const char* name, uint32_t nameLength, const OnBNameIndexBlock& block,
                   ExternalNodesProvider& provider, OnBTreeSearchState& state);
    void BeginSearch();
    // One pass; false when it stopped for a cluster load.
    bool Search();
    bool Push(const OnBTreeSearchData& parent, uint32_t offset, uint8_t kind);
    void Pop();
    void EndPass();
    void FoundData(const uint8_t* node, uint32_t size);
    uint32_t EntryDistance(uint8_t key, uint32_t depth);

    OnBNameIndexDataNodeSize m_sizeFunction;
    ExternalNodesProvider* m_provider = nullptr;
    int32_t m_budget = 0;
    uint8_t m_completion = 0;
    uint32_t m_firstBeyondLength = 0;
    uint8_t m_noDataYet = 1;
    uint32_t m_latestLength = 0;
    uint8_t m_bookkeeping = 1;
    uint32_t m_firstPassBytes = 0;
    int16_t m_distance[kTableSize][kTableSize] = {};
    std::string m_path;
    uint32_t m_threshold = 0;
    uint32_t m_frameCount = 0;
    std::vector<uint8_t> m_queryClass;
    OnBTreeSearchData m_frames[kMaxFrames];
    uint8_t m_resume = 0;
    std::string m_query;
    int32_t m_callerBudget = 0;
    OnBNameIndexBlock m_block;
    const uint8_t* m_pendingNode = nullptr;
    uint32_t m_pendingSize = 0;
    uint32_t m_depth = 1;
    OnBTreeSearchState m_results;
    uint8_t m_firstPassOnly = 0;
    uint32_t m_requestedCluster = 0;
    std::vector<std::string> m_resultNames;
    uint8_t m_collectNames = 0;
    bool m_cutShort = false;
    struct ExactPending {
        const uint8_t* m_node;
        uint32_t m_available;
        const uint8_t* m_base;
        uint32_t m_baseSize;
        uint32_t m_key; // position in the name of the byte to match next
    };
    std::vector<ExactPending> m_exactStack;
    std::vector<ExactPending> m_exactChildren;
    uint64_t m_steps = 0;
    uint64_t m_stepLimit = 0;
};

#endif
