// One build of one name index: sort the items, build the key tree, export it.
//
//   mode 0  CompleteHierarchyTreeBuilder with top entries, VariableKeyLengthHierarchyExporter
//           (city names: only their items rank entries)
//   mode 1  CompleteHierarchyTreeBuilder without top entries, VariableKeyLengthHierarchyExporter
//           (postal codes)
//   mode 2  IncompleteHierarchyTreeBuilder, VariableKeyLengthStandardExporter (street names)
//
//     NameIndexBuilderMode2<StreetIndexItem> builder;
//     VariableKeyLengthIndexResult index = builder.Build(items);
//     if (!index.m_ok) ... index.m_error names the fault; the caller's export fails
//     AssembleNameIndexBlock(index.m_root, index.m_clusters, head, data);
//
// An empty item list gives an empty root cluster and no further clusters (a search finds
// nothing in it). The counts are those of this build alone.
#ifndef QVF_VARIABLEKEYLENGTHINDEXBUILDER_H
#define QVF_VARIABLEKEYLENGTHINDEXBUILDER_H

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "Export/Common/VariableKeyLengthHierarchyExporter.h"
#include "Export/Common/VariableKeyLengthIndex.h"

struct VariableKeyLengthIndexResult {
    bool m_ok = true;
    std::string m_error;
    std::vector<uint8_t> m_root;              // the root cluster
    VariableKeyLengthClusterList m_clusters; // the further clusters, by cluster index
    VariableKeyLengthIndexCounts m_counts;
    uint64_t m_treeBytes = 0; // memory the key tree took
};

template <uint32_t Mode, class TreeBuilder, class Exporter, class Item, bool TopEntries>
class VariableKeyLengthIndexBuilder {
public:
    static constexpr uint32_t kMode = Mode;
    static constexpr uint32_t kOutputReserve = 10000;

    // Lets a name occur more than once (mode 1 alone: the tree without top entries); each
    // occurrence gets a data node of its own and a search finds them all.
    void AllowRepeatedNames(bool allow) { m_repeatedNames = allow && Mode == 1; }

    VariableKeyLengthIndexResult Build(const std::vector<const Item*>& items) const
    {
        std::vector<const VariableKeyLengthIndexItem*> sorted(items.begin(), items.end());
        return BuildSorted(std::move(sorted));
    }
    VariableKeyLengthIndexResult Build(const std::vector<Item*>& items) const
    {
        std::vector<const VariableKeyLengthIndexItem*> sorted(items.begin(), items.end());
        return BuildSorted(std::move(sorted));
    }

private:
    static TreeBuilder MakeTreeBuilder()
    {
        if constexpr (std::is_constructible_v<TreeBuilder, bool>)
            return TreeBuilder(TopEntries);
        else
            return TreeBuilder();
    }

    VariableKeyLengthIndexResult BuildSorted(std::vector<const VariableKeyLengthIndexItem*> sorted) const
    {
        VariableKeyLengthIndexResult result;
        SortIndexItems(sorted);
        VariableKeyLengthTree tree;
        if (!tree.Prepare(sorted, TopEntries, result.m_error, m_repeatedNames)) {
            result.m_ok = false;
            return result;
        }
        result.m_root.reserve(kOutputReserve);
        if (sorted.empty())
            return result;
        TreeBuilder builder = MakeTreeBuilder();
        const VariableKeyLengthTreeNode root = builder.BuildTree(tree, 0, 0, static_cast<uint32_t>(sorted.size()));
        result.m_counts.m_builtIndexNodes = builder.GetIndexNodeCount();
        result.m_counts.m_builtDataNodes = builder.GetDataNodeCount();
        VariableKeyLengthExportState state;
        Exporter exporter(result.m_root, result.m_clusters, &state);
        root.Accept(exporter);
        result.m_ok = state.m_ok;
        result.m_error = state.m_error;
        result.m_counts.m_indexNodes = state.m_counts.m_indexNodes;
        result.m_counts.m_dataNodes = state.m_counts.m_dataNodes;
        result.m_counts.m_clusters = state.m_counts.m_clusters;
        result.m_treeBytes = tree.GetMemoryBytes();
        if (!result.m_ok) {
            result.m_root.clear();
            result.m_clusters.clear();
        }
        return result;
    }

    bool m_repeatedNames = false;
};

template <class Item>
using NameIndexBuilderMode0 =
    VariableKeyLengthIndexBuilder<0, CompleteHierarchyTreeBuilder, VariableKeyLengthHierarchyExporter, Item, true>;
template <class Item>
using NameIndexBuilderMode1 =
    VariableKeyLengthIndexBuilder<1, CompleteHierarchyTreeBuilder, VariableKeyLengthHierarchyExporter, Item, false>;
template <class Item>
using NameIndexBuilderMode2 =
    VariableKeyLengthIndexBuilder<2, IncompleteHierarchyTreeBuilder, VariableKeyLengthStandardExporter, Item, false>;

#endif
