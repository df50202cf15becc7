/*
 * Finds the data nodes stored for a name in a tree of key bytes, either byte for byte or within a
 * weighted edit distance. The exact walk runs to its end inside StartSearch, on an explicit stack,
 * and takes further clusters from a provider as it meets them. The tolerant walk is a state
 * machine: SetupTolerantSearch resets it, Run leads it through one or two passes, and its frames,
 * distance table and path live in members so that it can stop for a cluster and go on later. Both
 * walks write m_cutShort and m_budget, so an exact search must not be started on a resolver whose
 * tolerant job is paused.
 */
#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexResolver.h"

#include <algorithm>
#include <cstring>

#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexFormat.h"
#include "VyCommon/Tracer.h"

namespace onb = onbnameindex;

namespace {

constexpr uint32_t kTraceModuleGeoCoder = 0x40000100u;
// A cluster never begins with a reference; a few in a row are a broken block.
constexpr uint32_t kMaxReferenceHops = 4;

// Adds entries until one has its more bit clear. The sum is kept in 64 bits so that the comparison
// with available cannot wrap. With 5-byte entries, the first marked and the second not, 12
// available bytes give 10, while 9 give 0 because the second entry does not fit.
uint32_t ChainSize(const uint8_t* node, uint32_t available, uint32_t entrySize, uint8_t moreBit)
{
    uint64_t size = 0;
    for (;;) {
        if (size + entrySize > available)
            return 0;
        const bool more = (node[size] & moreBit) != 0;
        size += entrySize;
        if (!more)
            return static_cast<uint32_t>(size);
    }
}

// Bytes of each character class, in the order tried.
const uint8_t kClass0[] = {0x20, 0x2D, 0x5F, 0x28, 0x29, 0x2F, 0x5C, 0x2E, 0x2C, 0x3B, 0x3A, 0x21, 0x3F, 0xB4, 0x60, 0x27};
const uint8_t kClass1[] = {0x41, 0xC2, 0xC1, 0xC0, 0xC5, 0xC3, 0xC6, 0xC4};
const uint8_t kClass2[] = {0x45, 0xCA, 0xC9, 0xC8, 0xCB};
const uint8_t kClass3[] = {0x49, 0xCE, 0xCD, 0xCC, 0xCF};
const uint8_t kClass4[] = {0x4F, 0xD4, 0xD3, 0xD2, 0xD5, 0xD6, 0xD8};
const uint8_t kClass5[] = {0x55, 0xDB, 0xDA, 0xD9, 0xDC};
const uint8_t kClass6[] = {0x4E, 0xD1};
const uint8_t kClass7[] = {0xDD, 0x59};
const uint8_t kClass8[] = {0x44, 0xD0};
const uint8_t kClass9[] = {0x43, 0xC7};
const uint8_t kClass10[] = {0x53, 0xDF};
struct CharacterClass {
    const uint8_t* m_bytes;
    uint32_t m_count;
};
// The position in this array is the class number that GetCharacterClass returns and takes as a
// hint, so reordering the rows renumbers the classes.
const CharacterClass kClasses[] = {
    {kClass0, sizeof kClass0}, {kClass1, sizeof kClass1}, {kClass2, sizeof kClass2}, {kClass3, sizeof kClass3},
    {kClass4, sizeof kClass4}, {kClass5, sizeof kClass5}, {kClass6, sizeof kClass6}, {kClass7, sizeof kClass7},
    {kClass8, sizeof kClass8}, {kClass9, sizeof kClass9}, {kClass10, sizeof kClass10},
};
constexpr uint32_t kClassCount = sizeof kClasses / sizeof kClasses[0];

// c must be below kClassCount: it indexes the array unchecked, and GetCharacterClass tests its
// hint before calling.
bool InClass(uint8_t byte, uint32_t c)
{
    for (uint32_t k = 0; k < kClasses[c].m_count; ++k)
        if (kClasses[c].m_bytes[k] == byte)
            return true;
    return false;
}

// Table cells are signed 16-bit values; a larger sum stored without the cap would turn negative
// and then count as distance 0 in EntryDistance.
int16_t Clamp16(uint32_t v)
{
    return static_cast<int16_t>(std::min<uint32_t>(v, 0x7FFF));
}

} // namespace

// ---- Data-node sizes -----------------------------------------------------------------------

uint32_t OnBNameIndexEntryChain::GetSize5(const uint8_t* node, uint32_t available)
{
    return ChainSize(node, available, kShortEntrySize, kShortMoreBit);
}

uint32_t OnBNameIndexEntryChain::GetSize13(const uint8_t* node, uint32_t available)
{
    return ChainSize(node, available, kLongEntrySize, kLongMoreBit);
}

uint32_t OnBNameIndexEntryChain::GetSize(const uint8_t* node, uint32_t available)
{
    // The first byte decides the entry size, so an empty range has to be turned away before it is
    // read.
    if (available == 0)
        return 0;
    return (node[0] & kLongChainBit) ? GetSize13(node, available) : GetSize5(node, available);
}

// ---- Block, results ------------------------------------------------------------------------

bool OnBNameIndexBlock::GetClusterCount(uint32_t& count) const
{
    // When the array does not fit the head, the result is false but count still holds the number
    // read. Use count only after a true result.
    count = 0;
    if (m_head == nullptr || m_headSize < onb::kEmptyHeadArraySize)
        return false;
    count = BitMaskAccessor::GetU16(m_head);
    return onb::RootOffset(count) <= m_headSize;
}

bool OnBNameIndexBlock::GetRoot(const uint8_t*& root, uint32_t& size) const
{
    uint32_t count = 0;
    if (!GetClusterCount(count))
        return false;
    // GetClusterCount has made sure that offset does not exceed m_headSize, so the subtraction
    // cannot wrap. A size of 0 is possible; both searches take it as an empty index and not as an
    // error.
    const uint32_t offset = onb::RootOffset(count);
    root = m_head + offset;
    size = m_headSize - offset;
    return true;
}

void OnBTreeSearchState::Add(const uint8_t* bytes, uint32_t size)
{
    ++m_count;
    // The start is noted before the bytes are appended, and a hit's size follows from the next
    // start or the end of the buffer. Hits of 5 and 10 bytes give starts 0 and 5, and the second
    // size is 15 - 5 = 10.
    m_starts.push_back(static_cast<uint32_t>(m_bytes.size()));
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
}

void OnBTreeSearchState::Clear()
{
    m_count = 0;
    m_bytes.clear();
    m_starts.clear();
}

// ---- Job ---------------------------------------------------------------------------------

void OnBGeoAsyncJobHandler::Start(uint32_t argument)
{
    m_argument = argument;
    m_state = kStarted;
    Tracer::Trace(kTraceModuleGeoCoder, 1, "OnBGeoCoder::AsyncJobHandler::Start");
}

// ---- Nodes provider ------------------------------------------------------------------------

OnBNameIndexResolver::ExternalNodesProviderMemory::ExternalNodesProviderMemory(const OnBNameIndexBlock& block)
    : ExternalNodesProvider(block.m_head), m_block(block)
{
    // A failed count may leave a nonzero number behind; setting it to 0 makes GetNode refuse every
    // index.
    if (!m_block.GetClusterCount(m_count))
        m_count = 0;
}

// The array holds the end of each cluster relative to a common base, so a cluster starts where the
// one before it ends and cluster 0 starts at the base. With base 0 and ends 40 and 100, index 1
// gives start 40 and size 60. The sums are 64 bits wide, so a large base cannot wrap past the
// range check. Equal start and end pass with size 0, which both searches report as cut short.
bool OnBNameIndexResolver::ExternalNodesProviderMemory::GetNode(uint32_t index, const uint8_t*& node, uint32_t& size)
{
    if (index >= m_count || m_block.m_clusters == nullptr)
        return false;
    const uint8_t* entries = m_base + onb::kHeadArrayFixedSize;
    const uint64_t base = BitMaskAccessor::GetU32(m_base + 2);
    const uint64_t start = base + (index == 0 ? 0 : BitMaskAccessor::GetU32(entries + onb::kHeadArrayEntrySize * (index - 1)));
    const uint64_t end = base + BitMaskAccessor::GetU32(entries + onb::kHeadArrayEntrySize * index);
    if (start > end || end > m_block.m_clustersSize)
        return false;
    node = m_block.m_clusters + start;
    size = static_cast<uint32_t>(end - start);
    return true;
}

// ---- Resolver ------------------------------------------------------------------------------

OnBNameIndexResolver::OnBNameIndexResolver(OnBNameIndexDataNodeSize sizeFunction) : m_sizeFunction(sizeFunction)
{
    // Only row 0 and column 0 are set here. EntryDistance writes from row 1 and column 1 on, and
    // SetupTolerantSearch leaves the table alone, so these borders serve every later job until
    // SetInitialDistances replaces them.
    for (uint32_t d = 0; d < kTableSize; ++d)
        m_distance[0][d] = static_cast<int16_t>(d);
    for (uint32_t i = 0; i < kTableSize; ++i)
        m_distance[i][0] = static_cast<int16_t>(256 * i);
    m_depth = 1;
    Start(0);
}

uint8_t OnBNameIndexResolver::GetCharacterClass(uint8_t byte, uint8_t hint)
{
    // With a hint only that one class is tested, which keeps the inner loop of EntryDistance
    // short. A hint outside the class range gives kNoClass.
    if (hint != kNoClass)
        return hint < kClassCount && InClass(byte, hint) ? hint : kNoClass;
    for (uint32_t c = 0; c < kClassCount; ++c)
        if (InClass(byte, c))
            return static_cast<uint8_t>(c);
    return kNoClass;
}

// The division is rounded down, and depth 0 is caught because it would divide by zero. Differences
// cost most at the start of a name: depth 1 gives 264, depth 6 gives 42 + 48 = 90, the lowest
// value, and depth 16 gives 144.
uint32_t OnBNameIndexResolver::GetWeight(uint32_t depth)
{
    return depth == 0 ? 0 : 256 / depth + 8 * depth;
}

// The kNoClass test matters because GetCharacterClass would treat that value as a request for a
// full scan and return kNoClass for another classless byte, making the two look related. At depth
// 6, with weight 90, a relative costs 9 and stays under the first-pass limit of 10; at depth 1 it
// costs 26 and does not.
uint32_t OnBNameIndexResolver::SubstitutionCost(uint8_t queryByte, uint8_t queryClass, uint8_t pathByte,
                                                uint32_t weight)
{
    if (queryByte == pathByte)
        return 0;
    // A byte outside every class has no relatives.
    if (queryClass != kNoClass && GetCharacterClass(pathByte, queryClass) == queryClass)
        return weight / 10;
    return weight;
}

// Four typed bytes allow 122 and eight allow 194; from nine on the sum, 212, is held at 200.
uint32_t OnBNameIndexResolver::SecondPassThreshold(uint32_t queryLength)
{
    return std::min<uint32_t>(18 * queryLength + 50, kMaxThreshold);
}

uint32_t OnBNameIndexResolver::StartSearch(const char* name, const OnBNameIndexBlock& block,
                                           ExternalNodesProvider& provider, OnBTreeSearchState& state)
{
    m_cutShort = false;
    m_budget = 1;
    // The caller's state may already hold hits from earlier searches, so the result is a
    // difference and not the total.
    const uint32_t before = state.GetCount();
    ExactNode(name, static_cast<uint32_t>(std::strlen(name)), block, provider, state);
    return state.GetCount() - before;
}

bool OnBNameIndexResolver::ExactNode(const char* name, uint32_t nameLength, const OnBNameIndexBlock& block,
                                     ExternalNodesProvider& provider, OnBTreeSearchState& state)
{
    using Pending = ExactPending;
    const uint8_t* root = nullptr;
    uint32_t rootSize = 0;
    if (!block.GetRoot(root, rootSize)) {
        m_cutShort = true;
        return false;
    }
    if (rootSize == 0)
        return true; // an empty index
    // Offsets in a damaged block can point back to nodes already visited. The step limit, taken
    // from the block's size, makes the loop end in that case.
    const uint64_t stepLimit = uint64_t(block.m_headSize) + block.m_clustersSize + 1;
    uint64_t steps = 0;
    std::vector<Pending>& stack = m_exactStack;
    stack.clear();
    stack.push_back({root, rootSize, root, rootSize, 0});
    std::vector<Pending>& children = m_exactChildren;
    while (!stack.empty()) {
        Pending p = stack.back();
        stack.pop_back();
        if (++steps > stepLimit) {
            m_cutShort = true;
            break;
        }
        uint32_t hops = 0;
        bool usable = true;
        // A reference is replaced by the start of its cluster, which also becomes the new base for
        // offsets, while the position in the name stays the same. After a failed load the node may
        // be null; usable is tested first, here and below, so it is not read.
        while (usable && p.m_available >= 1 && onb::Kind(p.m_node) == onb::kReferenceNode) {
            const uint8_t* node = nullptr;
            uint32_t size = 0;
            usable = p.m_available >= onb::kReferenceSize && ++hops <= kMaxReferenceHops &&
                     provider.GetNode(onb::ReferenceClusterIndex(p.m_node), node, size);
            p = Pending{node, size, node, size, p.m_key};
        }
        if (!usable || p.m_available == 0) {
            m_cutShort = true;
            continue;
        }
        switch (onb::Kind(p.m_node)) {
        case onb::kDataNode: {
            // The size function is supplied from outside, so its result is checked again before
            // that many bytes are copied.
            const uint32_t size = m_sizeFunction(p.m_node, p.m_available);
            if (size == 0 || size > p.m_available) {
                m_cutShort = true;
                break;
            }
            state.Add(p.m_node, size);
            --m_budget;
            break;
        }
        case onb::kIndexNode: {
            if (p.m_key > nameLength)
                break; // the name and its terminator are matched; nothing is left to match
            // m_key may equal nameLength: that reads the terminating zero, which has to match an
            // entry as well. For "AB", positions 0 and 1 match the letters, position 2 matches the
            // zero, and a data node is expected at position 3.
            const uint8_t want = static_cast<uint8_t>(name[p.m_key]);
            children.clear();
            for (uint32_t pos = 0;; pos += onb::kEntrySize) {
                if (pos + onb::kEntrySize > p.m_available) {
                    m_cutShort = true;
                    break;
                }
                const uint8_t* entry = p.m_node + pos;
                // The scan goes on after a match because further entries may carry the same key.
                // Offsets count from the cluster's base, not from this node, and an entry pointing
                // outside is skipped while its neighbours are still followed.
                if (onb::EntryKey(entry) == want) {
                    const uint32_t offset = onb::EntryOffset(entry);
                    if (offset < p.m_baseSize)
                        children.push_back({p.m_base + offset, p.m_baseSize - offset, p.m_base, p.m_baseSize, p.m_key + 1});
                    else
                        m_cutShort = true;
                }
                if (!onb::HasMoreEntries(entry))
                    break;
            }
            // The stack gives back the last node pushed first, so pushing in reverse makes hits
            // come out in the stored order of the entries.
            for (size_t k = children.size(); k-- > 0;)
                stack.push_back(children[k]);
            break;
        }
        default:
            ONB_ASSERT(false); // a node kind that no writer makes
            m_cutShort = true;
            break;
        }
    }
    return !m_cutShort;
}

// Has to come before the first Run of each job. The query text is copied, but of the block only
// pointers and sizes are, so its memory must stay in place until the job has finished.
void OnBNameIndexResolver::SetupTolerantSearch(const char* query, const OnBNameIndexBlock& block, int32_t byteBudget,
                                               bool completion, bool firstPassOnly, bool collectNames)
{
    m_query = query;
    m_block = block;
    m_callerBudget = byteBudget;
    m_budget = kFirstPassBudget;
    m_completion = completion ? 1 : 0;
    m_firstPassOnly = firstPassOnly ? 1 : 0;
    m_collectNames = collectNames ? 1 : 0;
    m_firstBeyondLength = 0;
    m_noDataYet = 1;
    m_latestLength = 0;
    m_bookkeeping = 1;
    m_firstPassBytes = 0;
    m_threshold = 0;
    m_frameCount = 0;
    m_resume = 0;
    m_pendingNode = nullptr;
    m_pendingSize = 0;
    m_depth = 1;
    m_results.Clear();
    m_resultNames.clear();
    m_cutShort = false;
    m_provider = nullptr;
    Start(0);
}

void OnBNameIndexResolver::SetInitialDistances(const int16_t* row0, const int16_t* column0)
{
    // Both lines write the corner cell when k is 0, and column0[0] is the value that stays.
    for (uint32_t k = 0; k < kTableSize; ++k) {
        m_distance[0][k] = row0[k];
        m_distance[k][0] = column0[k];
    }
}

void OnBNameIndexResolver::SetPendingCluster(const uint8_t* node, uint32_t size)
{
    m_pendingNode = node;
    m_pendingSize = node ? size : 0;
}

// Frames keep pointers into the clusters handed over, so the provider must leave them in memory
// until the job ends. A cluster it cannot give is passed on as null; Search then drops that branch
// and continues.
void OnBNameIndexResolver::RunToEnd(ExternalNodesProvider& provider)
{
    while (m_state != kFinished) {
        Run();
        if (m_state == kFinished)
            break;
        if (!IsWaitingForCluster()) {
            ONB_ASSERT(false); // Run returns only for a cluster or at the end
            break;
        }
        const uint8_t* node = nullptr;
        uint32_t size = 0;
        if (provider.GetNode(m_requestedCluster, node, size))
            SetPendingCluster(node, size);
        else
            SetPendingCluster(nullptr, 0);
    }
}

void OnBNameIndexResolver::Run()
{
    for (;;) {
        switch (m_state) {
        case kStarted:
            // A set m_resume means that Run was left for a cluster; starting again here would
            // throw away the frames of the paused walk.
            if (!m_resume) {
                m_threshold = kFirstPassThreshold;
                BeginSearch();
            }
            if (!Search())
                return;
            m_state = kFirstPassDone;
            break;
        case kFirstPassDone:
            // The first pass counts down from its own budget, whatever the caller allowed, and
            // what it used is then taken from the caller's. With 4000 allowed and 300 bytes found,
            // 3700 remain for the second pass. A remainder below 1 means there is no second pass.
            m_firstPassBytes = static_cast<uint32_t>(kFirstPassBudget - m_budget);
            // From here on FoundData leaves the two length values alone, so they describe the
            // first pass only.
            m_bookkeeping = 0;
            m_budget = m_callerBudget - static_cast<int32_t>(m_firstPassBytes);
            if (m_budget >= 1 && !m_firstPassOnly) {
                // EndPass drops the frames without counting the depth back down, so it has to be
                // reset before walking from the root again.
                m_depth = 1;
                m_threshold = SecondPassThreshold(static_cast<uint32_t>(m_query.size()));
                // The new pass starts at the root with a wider threshold and appends to the same
                // results, so nodes found by the first pass can turn up a second time.
                BeginSearch();
                m_state = kSecondPassRunning;
            } else {
                m_state = kPassesDone;
            }
            break;
        case kSecondPassRunning:
            if (!Search())
                return;
            m_state = kPassesDone;
            break;
        case kPassesDone:
            // Until this state both lengths are byte counts; here they are divided by four with
            // the remainder dropped, so 15 becomes 3. The state changes in the same step, so this
            // happens once per job.
            m_latestLength >>= 2;
            m_firstBeyondLength >>= 2;
            m_state = kFinished;
            break;
        default:
            return;
        }
    }
}

// Prepares one pass but leaves results, budget, depth and threshold alone; these are up to the
// caller. If no root can be had, the frame count stays 0 and Search ends the pass at once.
void OnBNameIndexResolver::BeginSearch()
{
    m_frameCount = 0;
    m_resume = 0;
    m_path.clear();
    m_steps = 0;
    m_stepLimit = uint64_t(m_block.m_headSize) + m_block.m_clustersSize + 1;
    // The class of each query byte is looked up once per pass, so that each table cell needs only
    // a test against that class.
    m_queryClass.resize(m_query.size());
    for (size_t i = 0; i < m_query.size(); ++i)
        m_queryClass[i] = GetCharacterClass(static_cast<uint8_t>(m_query[i]), kNoClass);
    const uint8_t* root = nullptr;
    uint32_t size = 0;
    if (!m_block.GetRoot(root, size)) {
        m_cutShort = true;
        return;
    }
    if (size == 0)
        return;
    OnBTreeSearchData& first = m_frames[0];
    first = OnBTreeSearchData();
    first.m_node = root;
    first.m_available = size;
    first.m_clusterBase = root;
    first.m_clusterSize = size;
    first.m_completion = 0;
    first.m_kind = OnBTreeSearchData::kFirst;
    m_frameCount = 1;
}

// Emptying the frame stack is the signal: Search takes a frame count of 0 after a failed Push as
// the end of the pass. Results found so far remain.
void OnBNameIndexResolver::EndPass()
{
    m_cutShort = true;
    m_frameCount = 0;
    m_resume = 0;
}

// Fails in two ways that the caller must tell apart. An offset outside the cluster leaves the
// frames as they were, so the scan can go on with the next entry; running out of frames or steps
// ends the pass and leaves no frames. Slots are reused, hence the full reset of the child.
bool OnBNameIndexResolver::Push(const OnBTreeSearchData& parent, uint32_t offset, uint8_t kind)
{
    if (offset >= parent.m_clusterSize) {
        m_cutShort = true;
        return false; // outside the cluster: the entry is passed over
    }
    if (m_frameCount >= kMaxFrames || ++m_steps > m_stepLimit) {
        EndPass();
        return false;
    }
    OnBTreeSearchData& child = m_frames[m_frameCount++];
    child = OnBTreeSearchData();
    child.m_node = parent.m_clusterBase + offset;
    child.m_available = parent.m_clusterSize - offset;
    child.m_clusterBase = parent.m_clusterBase;
    child.m_clusterSize = parent.m_clusterSize;
    child.m_completion = parent.m_completion;
    child.m_kind = kind;
    return true;
}

// Undoes what the push of the frame changed: a completion frame added a path byte, a tolerant one
// raised the depth. A loaded cluster sits on top of its reference's frame, so both go in one call
// and the undo of the lower frame is done too. Tolerant frames leave their path byte behind;
// Search trims it before adding the next.
void OnBNameIndexResolver::Pop()
{
    bool again = true;
    while (again && m_frameCount > 0) {
        const OnBTreeSearchData popped = m_frames[--m_frameCount];
        again = false;
        switch (popped.m_kind) {
        case OnBTreeSearchData::kCompletion:
            if (!m_path.empty())
                m_path.pop_back();
            break;
        case OnBTreeSearchData::kTolerant:
            --m_depth;
            break;
        case OnBTreeSearchData::kLoaded:
            again = true; // the reference's own frame goes as well
            break;
        default:
            break;
        }
    }
}

void OnBNameIndexResolver::FoundData(const uint8_t* node, uint32_t size)
{
    m_results.Add(node, size);
    // The budget may go below zero, since a data node is kept whole. Search looks at it before the
    // next completion entry.
    m_budget -= static_cast<int32_t>(size);
    if (m_collectNames)
        m_resultNames.push_back(m_path);
    if (m_bookkeeping) {
        const uint32_t length = static_cast<uint32_t>(m_results.GetBytes().size());
        m_latestLength = length;
        // m_depth is the depth of the next entry, one more than the bytes matched, so the test
        // means that the whole query length has been walked. Only the job's first data node can
        // set this value, and not once an end scan has been completed.
        if (m_noDataYet && m_firstBeyondLength == 0 && m_depth > m_query.size())
            m_firstBeyondLength = length;
        m_noDataYet = 0;
    }
}

// Fills column depth of the table from column depth - 1, which belongs to the parent's path.
// Siblings and everything below them write only to this column and later ones, so one table serves
// the whole depth-first walk. Following the query "AB" exactly gives 0, 0 and, for the end key at
// depth 3, 1.
uint32_t OnBNameIndexResolver::EntryDistance(uint8_t key, uint32_t depth)
{
    const uint32_t n = static_cast<uint32_t>(m_query.size());
    const uint32_t rows = std::min<uint32_t>(n, kTableSize - 1);
    if (depth >= kTableSize)
        return static_cast<uint32_t>(m_distance[rows][kTableSize - 1]);
    const uint32_t w = (depth > n && key == onb::kEndOfNameKey) ? 0 : GetWeight(depth);
    for (uint32_t i = 1; i <= rows; ++i) {
        // Initial values given by the caller may be negative; converted to unsigned they would
        // become huge, so they count as 0.
        const uint32_t typedTooMany = static_cast<uint32_t>(std::max<int16_t>(m_distance[i - 1][depth], 0)) + w;
        const uint32_t notTyped = static_cast<uint32_t>(std::max<int16_t>(m_distance[i][depth - 1], 0)) + 1;
        const uint32_t substituted = static_cast<uint32_t>(std::max<int16_t>(m_distance[i - 1][depth - 1], 0)) +
                                     SubstitutionCost(static_cast<uint8_t>(m_query[i - 1]), m_queryClass[i - 1], key, w);
        m_distance[i][depth] = Clamp16(std::min({typedTooMany, notTyped, substituted}));
    }
    // While the path is shorter than the query, only as many query bytes as path bytes are
    // compared, so a name is not charged for what is still to come.
    return static_cast<uint32_t>(std::max<int16_t>(m_distance[std::min(depth, rows)][depth], 0));
}

bool OnBNameIndexResolver::Search()
{
    if (m_resume) {
        // The top frame (a loaded-cluster frame) takes the cluster the caller brought.
        m_resume = 0;
        if (m_frameCount == 0)
            return true;
        OnBTreeSearchData& top = m_frames[m_frameCount - 1];
        // Without a cluster, Pop removes the loaded frame together with its reference, and the
        // walk continues with the parent's next entry.
        if (m_pendingNode == nullptr || m_pendingSize == 0) {
            m_cutShort = true;
            Pop();
        } else {
            top.m_node = m_pendingNode;
            top.m_available = m_pendingSize;
            top.m_clusterBase = m_pendingNode;
            top.m_clusterSize = m_pendingSize;
            top.m_phase = OnBTreeSearchData::kFresh;
        }
        // Cleared so that a later request cannot pick up this cluster by mistake.
        m_pendingNode = nullptr;
        m_pendingSize = 0;
    }
    const uint32_t n = static_cast<uint32_t>(m_query.size());
    while (m_frameCount > 0) {
        OnBTreeSearchData& f = m_frames[m_frameCount - 1];
        // The node's kind is looked at only on the first visit. When a child has been popped, the
        // frame is past this phase and continues its scan at m_entry.
        if (f.m_phase == OnBTreeSearchData::kFresh) {
            if (f.m_available == 0) {
                m_cutShort = true;
                Pop();
                continue;
            }
            const uint8_t kind = onb::Kind(f.m_node);
            if (kind == onb::kDataNode) {
                const uint32_t size = m_sizeFunction(f.m_node, f.m_available);
                if (size == 0 || size > f.m_available)
                    m_cutShort = true;
                else
                    FoundData(f.m_node, size);
                Pop();
                continue;
            }
            if (kind == onb::kReferenceNode) {
                if (f.m_available < onb::kReferenceSize || f.m_kind == OnBTreeSearchData::kLoaded) {
                    m_cutShort = true; // a cluster that begins with a reference is broken
                    Pop();
                    continue;
                }
                if (m_frameCount >= kMaxFrames) {
                    EndPass();
                    return true;
                }
                // The loaded frame is pushed empty and filled in on the next call. Returning false
                // with m_resume set is how Run and its caller learn that a cluster is wanted.
                m_requestedCluster = onb::ReferenceClusterIndex(f.m_node);
                OnBTreeSearchData& loaded = m_frames[m_frameCount++];
                loaded = OnBTreeSearchData();
                loaded.m_completion = f.m_completion;
                loaded.m_kind = OnBTreeSearchData::kLoaded;
                m_resume = 1;
                return false;
            }
            if (kind != onb::kIndexNode) {
                ONB_ASSERT(false); // a node kind that no writer makes
                m_cutShort = true;
                Pop();
                continue;
            }
            // For a query of 2 bytes, completion starts at depth 3, once two path bytes are
            // accepted. Completion children do not change m_depth, so all nodes below stay in this
            // mode.
            const bool completion = (m_completion && m_depth > n) || f.m_completion;
            f.m_phase = completion ? OnBTreeSearchData::kEndScan : OnBTreeSearchData::kTolerantScan;
            f.m_entry = 0;
            f.m_entriesEnded = 0;
        }

        // Scan the entries from f.m_entry on; push at most one child, then go round again.
        bool pushed = false;
        while (!pushed && !f.m_entriesEnded) {
            const uint32_t pos = f.m_entry * onb::kEntrySize;
            if (pos + onb::kEntrySize > f.m_available) {
                m_cutShort = true;
                f.m_entriesEnded = 1;
                break;
            }
            // Only the completion scans obey the budget; a tolerant scan is limited by the
            // distance threshold alone. A budget of exactly 0 still lets the scan go on.
            if (f.m_phase != OnBTreeSearchData::kTolerantScan && m_budget < 0) {
                f.m_entriesEnded = 1;
                break;
            }
            const uint8_t* entry = f.m_node + pos;
            const uint8_t key = onb::EntryKey(entry);
            const uint32_t offset = onb::EntryOffset(entry);
            // Position and end mark are stored before any push, because the loop leaves for the
            // child and must find the next entry when it returns.
            ++f.m_entry;
            if (!onb::HasMoreEntries(entry))
                f.m_entriesEnded = 1;
            const OnBTreeSearchData parent = f;
            if (f.m_phase == OnBTreeSearchData::kTolerantScan) {
                const uint32_t depth = m_depth;
                // Dropping the entry drops its whole subtree. The limit itself is already too far:
                // with a threshold of 10, distance 9 is followed and 10 is not.
                if (EntryDistance(key, depth) >= m_threshold)
                    continue;
                // Bytes left by an earlier sibling are cut off so that exactly the parent's depth
                // - 1 bytes remain. The min keeps resize from padding a shorter path with zeros.
                m_path.resize(std::min<size_t>(m_path.size(), depth - 1));
                m_path.push_back(static_cast<char>(key));
                if (Push(parent, offset, OnBTreeSearchData::kTolerant)) {
                    ++m_depth;
                    pushed = true;
                } else if (m_frameCount == 0) {
                    return true; // the pass ended
                }
            } else if (f.m_phase == OnBTreeSearchData::kEndScan) {
                if (key != onb::kEndOfNameKey)
                    continue;
                // Neither path nor depth changes for the end key, so the name kept is the path
                // without it.
                pushed = Push(parent, offset, OnBTreeSearchData::kEndOfName);
                if (!pushed && m_frameCount == 0)
                    return true;
            } else {
                if (key == onb::kEndOfNameKey)
                    continue;
                m_path.push_back(static_cast<char>(key));
                pushed = Push(parent, offset, OnBTreeSearchData::kCompletion);
                if (!pushed) {
                    if (m_frameCount == 0)
                        return true;
                    // No frame was made for this entry, so no Pop will take its byte off the path.
                    m_path.pop_back();
                }
            }
        }
        if (pushed)
            continue;
        // Completion reads the entries twice, so that below "BER" the data of "BER" itself is
        // collected before that of "BERN". With the budget used up, the second scan is left out.
        if (f.m_phase == OnBTreeSearchData::kEndScan && !(m_budget < 0)) {
            // Names that end here are done; now everything that goes on.
            f.m_phase = OnBTreeSearchData::kRestScan;
            f.m_entry = 0;
            f.m_entriesEnded = 0;
            // Longer names found from here on no longer count as the first data for
            // m_firstBeyondLength.
            m_noDataYet = 0;
            continue;
        }
        Pop();
    }
    return true;
}
