/*
 * Splits a complete key tree into clusters and writes their bytes in two passes over the same
 * tree. The calculator pass leaves its decisions as cluster marks on the index nodes and collects
 * the marked children as roots. The export pass follows those marks, so they must all be set, and
 * the roots sorted and numbered, before the first byte is written. Both passes have a short cut
 * for a chain, the unbranched tail of a name, which applies only where no cluster root lies inside
 * it.
 */
#include "Export/Common/VariableKeyLengthHierarchyExporter.h"

#include <algorithm>
#include <future>
#include <string>

#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexFormat.h"
#include "VyCommon/WorkerPool.h"

namespace onb = onbnameindex;

void ClusterCalculator::VisitDataNode(const VariableKeyLengthDataTreeNode& node)
{
    m_size = node.GetDataSize();
}

void ClusterCalculator::VisitIndexNode(const VariableKeyLengthIndexTreeNode& node)
{
    // A name's tail in one piece: levels from the bottom up while every child stays inline.
    VariableKeyLengthTree::ChainLevels chain;
    if (node.GetTree()->GetChainLevels(node, chain) && !chain.m_holdsClusterRoots) {
        // Each level has one entry per top item and one for the next level down, or for the data
        // node at the last level.
        const uint64_t n = chain.m_topCount + 1;
        uint64_t below = chain.m_dataSize;
        bool inline_ = true;
        // Runs from the deepest level up to m_depth because a level's size includes all that lies
        // below it. One level that fails the limit drops the short cut, and the general walk below
        // then places the children one by one.
        for (uint32_t level = chain.m_length; level-- > chain.m_depth && inline_;) {
            uint64_t size = onb::kEntrySize * n;
            uint64_t reserved = onb::kReferenceSize * n;
            for (uint32_t j = 0; j < chain.m_topCount && inline_; ++j) {
                inline_ = size + chain.m_topSize[j] + reserved < VariableKeyLengthHierarchyExporter::kClusterLimit;
                reserved -= onb::kReferenceSize;
                size += chain.m_topSize[j];
            }
            inline_ = inline_ && size + below + reserved < VariableKeyLengthHierarchyExporter::kClusterLimit;
            below = size + below;
        }
        if (inline_) {
            m_size = static_cast<uint32_t>(below);
            return;
        }
    }
    const uint32_t n = node.GetChildCount();
    // The loop below only sets marks and never clears one, so a mark left from an earlier walk
    // would otherwise stay.
    for (uint32_t i = 0; i < n; ++i)
        node.SetClusterChild(i, false);
    uint64_t size = onb::kEntrySize * n;
    uint64_t reserved = onb::kReferenceSize * n;
    for (uint32_t i = 0; i < n; ++i) {
        const VariableKeyLengthTreeNode child = node.GetChild(i);
        ClusterCalculator calculator(m_roots, m_state);
        child.Accept(calculator);
        // reserved still holds this child's own reference here, and keeps it when the child
        // becomes a cluster. With 7,990 bytes placed and a last child of 6, the sum is 7,990 + 6 +
        // 4 = 8,000, which is not below the limit, so the child moves out.
        if (size + calculator.m_size + reserved >= VariableKeyLengthHierarchyExporter::kClusterLimit) {
            node.SetClusterChild(i, true);
            // The child's own walk has already pushed the roots inside it, so a nested root comes
            // before the one that encloses it.
            m_roots->push_back(child);
        } else {
            reserved -= onb::kReferenceSize;
            size += calculator.m_size;
        }
    }
    // Inline children cannot bring size here, as each was admitted below the limit; only a node
    // whose entries alone reach it gets this far.
    if (size >= VariableKeyLengthHierarchyExporter::kClusterLimit) {
        const std::string what = "index node of " + std::to_string(size) + " bytes after clustering (limit " +
                                 std::to_string(VariableKeyLengthHierarchyExporter::kClusterLimit) + ")";
        if (m_state)
            m_state->Fail(__FILE__, __LINE__, what);
        else
            ONB_ASSERT(false);
    }
    m_size = static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
}

void VariableKeyLengthHierarchyExporter::VisitDataNode(const VariableKeyLengthDataTreeNode& node)
{
    ONB_ASSERT(false); // a complete tree has an index node at its root unless its only name is empty
    AppendData(node);
}

void VariableKeyLengthHierarchyExporter::VisitIndexNode(const VariableKeyLengthIndexTreeNode& node)
{
    std::vector<VariableKeyLengthTreeNode> roots;
    ClusterCalculator calculator(&roots, m_state);
    node.Accept(calculator);
    if (!Ok())
        return;
    std::stable_sort(roots.begin(), roots.end(), [](const VariableKeyLengthTreeNode& a, const VariableKeyLengthTreeNode& b) {
        return a.GetKeyPosition() < b.GetKeyPosition();
    });
    // Cluster numbers start at 0, so the highest one is roots.size() - 1 and must still fit a
    // reference.
    if (roots.size() > onb::kMaxClusterIndex + 1) {
        m_state->Fail(__FILE__, __LINE__,
                      std::to_string(roots.size()) + " clusters; a reference can name " +
                          std::to_string(onb::kMaxClusterIndex + 1));
        return;
    }
    std::unordered_map<uint64_t, uint32_t> positions;
    positions.reserve(roots.size());
    for (size_t i = 0; i < roots.size(); ++i)
        positions.emplace(roots[i].GetIdentity(), static_cast<uint32_t>(i));

    // The root cluster here, the further clusters (independent of each other) on worker threads
    // for a large tree, each run with counts of its own; the first failure by cluster wins.
    VariableKeyLengthClusterList own;
    ClusterExporter rootExporter(m_output, own, roots, positions, m_state);
    node.Accept(rootExporter);
    // The list gets its full length before any task starts: each task then fills only its own
    // slots, and no slot moves while another thread writes.
    m_clusters.resize(m_clusters.size() + roots.size());
    const size_t base = m_clusters.size() - roots.size();
    constexpr size_t kRootsPerTask = 64;
    // Rounds up: 130 roots make 3 tasks, the last with 2 roots.
    const size_t tasks = (roots.size() + kRootsPerTask - 1) / kRootsPerTask;
    std::vector<VariableKeyLengthExportState> states(tasks);
    std::vector<VariableKeyLengthClusterList> owns(tasks);
    const auto writeTask = [&](size_t t) {
        for (size_t i = t * kRootsPerTask; i < std::min(roots.size(), (t + 1) * kRootsPerTask) && states[t].m_ok; ++i) {
            std::vector<uint8_t>& cluster = m_clusters[base + i];
            ClusterExporter exporter(cluster, owns[t], roots, positions, &states[t]);
            roots[i].Accept(exporter);
            cluster.shrink_to_fit();
        }
    };
    // 256 roots make 4 tasks and ask for 0 workers; 257 make 5 and are the first to ask for a
    // pool.
    const std::unique_ptr<WorkerPool> pool = MakeIndexBuildPool(tasks > 4 ? tasks : 0);
    if (pool) {
        std::vector<std::future<void>> done;
        done.reserve(tasks);
        for (size_t t = 0; t < tasks; ++t)
            done.push_back(pool->Submit([&writeTask, t] { writeTask(t); }));
        // Waits for the tasks, as their states and clusters are read next.
        for (auto& f : done)
            f.get();
    } else {
        for (size_t t = 0; t < tasks && Ok(); ++t)
            writeTask(t);
    }
    // A task stops at its first failure and the states are merged in task order, so the error kept
    // does not depend on thread timing. A failure of the root cluster, already in m_state, takes
    // precedence.
    for (size_t t = 0; t < tasks; ++t) {
        m_state->m_counts.m_indexNodes += states[t].m_counts.m_indexNodes;
        m_state->m_counts.m_dataNodes += states[t].m_counts.m_dataNodes;
        if (!states[t].m_ok && m_state->m_ok) {
            m_state->m_ok = false;
            m_state->m_error = states[t].m_error;
        }
        ONB_ASSERT(owns[t].empty()); // the cluster exporters write no cluster list of their own
    }
    m_state->m_counts.m_clusters += roots.size();
    ONB_ASSERT(own.empty());
}

void ClusterExporter::VisitDataNode(const VariableKeyLengthDataTreeNode& node)
{
    AppendData(node);
}

// Goes from the top level down. With top items of 10 and 6 bytes, a node at p has 3 entries; the
// first item starts right after them, the second 10 bytes later and the next level 16 bytes later.
void ClusterExporter::WriteChain(const VariableKeyLengthTree::ChainLevels& chain)
{
    const uint32_t n = chain.m_topCount + 1;
    for (uint32_t level = chain.m_depth; level < chain.m_length && Ok(); ++level) {
        const uint32_t p = static_cast<uint32_t>(m_output.size());
        m_output.resize(p + onb::kEntrySize * n, 0);
        m_output[p] = onb::kIndexNode;
        ++m_state->m_counts.m_indexNodes;
        uint32_t position = p + onb::kEntrySize * n;
        for (uint32_t j = 0; j < chain.m_topCount; ++j) {
            WriteEntry(p, j, position, onb::kTopEntryKey, true);
            m_output.insert(m_output.end(), chain.m_topData[j], chain.m_topData[j] + chain.m_topSize[j]);
            ++m_state->m_counts.m_dataNodes;
            position += chain.m_topSize[j];
        }
        // The next level (or the item's data node) follows; its key is the name's byte there.
        WriteEntry(p, chain.m_topCount, position, static_cast<uint8_t>(chain.m_name[level]), false);
    }
    if (!Ok())
        return;
    m_output.insert(m_output.end(), chain.m_data, chain.m_data + chain.m_dataSize);
    ++m_state->m_counts.m_dataNodes;
}

void ClusterExporter::VisitIndexNode(const VariableKeyLengthIndexTreeNode& node)
{
    if (!Ok())
        return;
    VariableKeyLengthTree::ChainLevels chain;
    // WriteChain cannot write references, so a chain with cluster roots inside takes the general
    // walk.
    if (node.GetTree()->GetChainLevels(node, chain) && !chain.m_holdsClusterRoots) {
        WriteChain(chain);
        return;
    }
    uint32_t n = 0, p = 0;
    size_t first = 0;
    if (!BeginIndexNode(node, n, p, first))
        return;
    uint32_t position = p + onb::kEntrySize * n;
    bool hitsKnown = false;
    uint32_t hits = 0;
    for (uint32_t i = 0; i < n && Ok(); ++i) {
        const VariableKeyLengthTreeNode child = node.GetChild(i);
        // m_offsets is shared by the nested visits as a stack: this node's slots start at first,
        // and inner nodes use the space behind them. Slots are reached by index because the vector
        // can grow during a child's visit.
        m_state->m_offsets[first + i] = position;
        if (node.IsClusterChild(i)) {
            const auto found = m_positions.find(child.GetIdentity());
            if (found == m_positions.end() || found->second >= m_roots.size()) {
                m_state->Fail(__FILE__, __LINE__, "a cluster root is missing from the sorted root list");
                return;
            }
            // The hits are the same for all references of this node, so they are computed once,
            // and only if it has a cluster child.
            if (!hitsKnown) {
                hits = ComputeHits(node);
                hitsKnown = true;
            }
            WriteChildEntry(p, i, position, node);
            WriteReference(position, found->second, hits);
            position += onb::kReferenceSize;
        } else {
            // The child appends at the end of m_output, which must therefore be exactly at
            // position.
            m_output.resize(position);
            child.Accept(*this);
            // Needs position while it is still the child's start; the next line moves it past the
            // child's bytes.
            WriteChildEntry(p, i, position, node);
            position = static_cast<uint32_t>(m_output.size());
        }
    }
    if (Ok() && position != m_output.size())
        m_state->Fail(__FILE__, __LINE__, "index node at " + std::to_string(p) + " ends off its cluster's end");
    if (Ok())
        CheckEntries(p, first, n);
    // Gives this node's slots back to the parent's visit, after CheckEntries has used them.
    m_state->m_offsets.resize(first);
}
