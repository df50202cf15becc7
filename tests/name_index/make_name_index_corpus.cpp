// Writes the seed inputs of the name index fuzz targets (layout: fuzz/name_index_fuzz_input.h):
// small stored indexes of the three modes with a query each.
//
//   name_index_corpus <repository>/fuzz/corpus
//
// writes name_index_exact/ and name_index_tolerant/ there.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/name_index/name_index_test_items.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the index in the given mode and packs it into the two parts of a stored block. The &&
// keeps the order: a failed build returns false before its clusters are packed, so head and data
// count only after a true result.
template <class Item> bool Stored(int mode, const std::vector<std::unique_ptr<Item>>& items, Bytes& head, Bytes& data)
{
    const VariableKeyLengthIndexResult index = nametest::BuildInMode(mode, nametest::ItemView(items));
    return index.m_ok && AssembleNameIndexBlock(index.m_root, index.m_clusters, head, data);
}

// One input is the options byte, the query length, the query, the head length, the head and then
// the data. The data has no length of its own because it runs to the end of the input.
void Write(const std::filesystem::path& file, uint8_t options, const std::string& query, const Bytes& head,
           const Bytes& data)
{
    // The query length has a single byte, so a query must stay below 256 bytes; beyond that the
    // length would no longer match the bytes after it.
    Bytes input{options, static_cast<uint8_t>(query.size())};
    input.insert(input.end(), query.begin(), query.end());
    const uint32_t h = static_cast<uint32_t>(head.size());
    // The lowest byte goes first on every machine: a head of 14 bytes is announced as 0E 00 00 00.
    for (int k = 0; k < 4; ++k)
        input.push_back(static_cast<uint8_t>(h >> (8 * k)));
    input.insert(input.end(), head.begin(), head.end());
    input.insert(input.end(), data.begin(), data.end());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(input.data()), long(input.size()));
    std::printf("%s: %zu bytes, %zu bytes of further clusters\n", file.c_str(), input.size(), data.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: name_index_corpus <corpus folder>\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    const std::filesystem::path exact = root / "name_index_exact", tolerant = root / "name_index_tolerant";
    std::filesystem::create_directories(exact);
    std::filesystem::create_directories(tolerant);
    // The largest count in the seed table is 500 and names[i] is read for every i below a seed's
    // count, so a bigger seed needs more names here.
    const std::vector<std::string> names = nametest::GenerateNames(500, 11);

    struct Seed {
        const char* file;
        int mode;
        uint32_t count;
        bool longEntries;
        uint8_t exactOptions, tolerantOptions;
    };
    const Seed seeds[] = {
        {"cities-mode0-90", 0, 90, false, 0x00, 0x64},      // completion, budget 256 << 3
        {"postcodes-mode1-300", 1, 300, false, 0x01, 0x31}, // five-byte chains, names kept
        {"streets-mode2-500", 2, 500, true, 0x02, 0x4A},    // thirteen-byte chains, first pass only
    };
    for (const Seed& s : seeds) {
        Bytes head, data;
        bool ok = false;
        if (s.longEntries) {
            std::vector<std::unique_ptr<nametest::LongChainItem>> items;
            for (uint32_t i = 0; i < s.count; ++i)
                items.push_back(std::make_unique<nametest::LongChainItem>(
                    names[i], std::vector<nametest::LongEntry>{{int32_t(i), 7, uint16_t(i), 0}}));
            ok = Stored(s.mode, items, head, data);
        } else {
            std::vector<std::unique_ptr<nametest::ShortChainItem>> items;
            // In mode 0 the importance runs from 0 to 6, so the index mixes names that can become
            // top entries with names (i = 0, 7, 14 and so on) that cannot.
            for (uint32_t i = 0; i < s.count; ++i)
                items.push_back(std::make_unique<nametest::ShortChainItem>(
                    names[i], std::vector<nametest::ShortEntry>{{uint16_t(i), 3, uint8_t(s.mode == 0 ? i % 7 : 0)}}));
            ok = Stored(s.mode, items, head, data);
        }
        if (!ok) {
            std::fprintf(stderr, "%s: the build failed\n", s.file);
            return 1;
        }
        // For 90 names the tolerant query is names[45] with its middle byte overwritten, while the
        // exact query is names[30] unchanged. The name must not be empty, or there is no byte to
        // overwrite.
        std::string typo = names[s.count / 2];
        typo[typo.size() / 2] = 'X';
        Write(exact / s.file, s.exactOptions, names[s.count / 3], head, data);
        Write(tolerant / s.file, s.tolerantOptions, typo, head, data);
    }
    const Bytes emptyHead{0, 0};
    Write(exact / "empty-index", 0, "A", emptyHead, {});
    Write(tolerant / "empty-index", 0x04, "", emptyHead, {});
    // Broken blocks: a cluster whose only node refers to itself, and an index node whose two
    // entries (key 'A') both lead back to the node itself.
    const Bytes selfHead{1, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0x01, 0, 0, 0};
    // The head above holds the count 1, the offsets 0 and 4, and a four-byte root. That root and
    // this cluster are the same reference to cluster 0, so following it leads back to cluster 0.
    const Bytes selfCluster{0x01, 0, 0, 0};
    Write(exact / "reference-loop", 0, "AB", selfHead, selfCluster);
    Write(tolerant / "reference-loop", 0x04, "AB", selfHead, selfCluster);
    // With a count of 0 no offsets follow, so the root's two three-byte entries start at the third
    // byte. The queries repeat the key 'A', so each of their bytes matches the same node again.
    const Bytes loopHead{0, 0, 0x06, 0x00, 'A', 0x00, 0x00, 'A'};
    Write(exact / "entries-loop", 0, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", loopHead, {});
    Write(tolerant / "entries-loop", 0x04, "AAAAAAAAAAAAAAAAAAAAAAAA", loopHead, {});
    return 0;
}
