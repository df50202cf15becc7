// Hierarchy clustering of a complete key tree: clusters of about 8,000 bytes.
//
// A ClusterCalculator walks the whole tree first and decides child by child which subtrees
// become clusters of their own (their parent keeps a 4-byte reference): a child stays inline
// while the node's entries, its inline children, the child and 4 bytes for each child not yet
// placed stay below 8,000. The size a node reports leaves out its own references, so a cluster
// can pass 8,000 bytes by the references of the nodes inside it; an entry offset that would
// pass 13 bits fails the build. The roots found are sorted by key position (equal positions
// keep the order in which they were found) and numbered in that order. Then a ClusterExporter
// writes the root cluster and each further cluster.
// Node, entry and reference formats: OnBMapServer/OnBPhysicalStorage/OnBNameIndexFormat.h.
#ifndef QVF_VARIABLEKEYLENGTHHIERARCHYEXPORTER_H
#define QVF_VARIABLEKEYLENGTHHIERARCHYEXPORTER_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Export/Common/VariableKeyLengthIndex.h"

class VariableKeyLengthHierarchyExporter : public VariableKeyLengthExporter {
public:
    static constexpr uint32_t kClusterLimit = 8000;

    VariableKeyLengthHierarchyExporter(std::vector<uint8_t>& output, VariableKeyLengthClusterList& clusters,
                                       VariableKeyLengthExportState* state = nullptr)
        : VariableKeyLengthExporter(output, clusters, state)
    {
    }
    // Only reached for a tree whose root is a data node: an assertion, then the bytes go out.
    void VisitDataNode(const VariableKeyLengthDataTreeNode& node) override;
    void VisitIndexNode(const VariableKeyLengthIndexTreeNode& node) override;
};

class ClusterCalculator : public VariableKeyLengthVisitor {
public:
    explicit ClusterCalculator(std::vector<VariableKeyLengthTreeNode>* roots,
                               VariableKeyLengthExportState* state = nullptr)
        : m_roots(roots), m_state(state)
    {
    }
    void VisitDataNode(const VariableKeyLengthDataTreeNode& node) override;
    void VisitIndexNode(const VariableKeyLengthIndexTreeNode& node) override;

    // Bytes the visited node takes inside its cluster (entries and inline children).
    uint32_t m_size = 0;

private:
    std::vector<VariableKeyLengthTreeNode>* m_roots;
    VariableKeyLengthExportState* m_state;
};

class ClusterExporter : public VariableKeyLengthExporter {
public:
    // roots: the sorted cluster roots; positions: identity of each root -> its place there.
    ClusterExporter(std::vector<uint8_t>& output, VariableKeyLengthClusterList& clusters,
                    const std::vector<VariableKeyLengthTreeNode>& roots,
                    const std::unordered_map<uint64_t, uint32_t>& positions,
                    VariableKeyLengthExportState* state = nullptr)
        : VariableKeyLengthExporter(output, clusters, state), m_roots(roots), m_positions(positions)
    {
    }
    void VisitDataNode(const VariableKeyLengthDataTreeNode& node) override;
    void VisitIndexNode(const VariableKeyLengthIndexTreeNode& node) override;

private:
    // A name's tail without cluster roots, level by level as the general walk would lay it out.
    void WriteChain(const VariableKeyLengthTree::ChainLevels& chain);

    const std::vector<VariableKeyLengthTreeNode>& m_roots;
    const std::unordered_map<uint64_t, uint32_t>& m_positions;
};

#endif
