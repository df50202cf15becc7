// Writes seeds of the routing fuzz targets from a map file: the routing record, the guidance record
// and the road-name cluster of each routing cluster (decompressed), as
// FOLDER/routing_cluster/NAME-KEY, FOLDER/guidance_cluster/NAME-KEY and FOLDER/road_names/NAME-KEY,
// for the first MAX clusters in key order (default: all).
//
//     fuzz_routing_seeds town.qvf town fuzz/corpus 2
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/qvf_frame/qvf_map_routing.h"

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: fuzz_routing_seeds MAP.qvf NAME FOLDER [MAX]\n");
        return 2;
    }
    const std::string name = argv[2], folder = argv[3];
    const size_t max = argc == 5 ? size_t(std::strtoul(argv[4], nullptr, 10)) : SIZE_MAX;
    qvftest::QVFFileReader r;
    qvftest::SectionTable t;
    std::vector<qvftest::MapRoutingCluster> clusters;
    std::string error;
    if (!r.Load(argv[1]) || !r.ReadSectionTable(t)) {
        std::fprintf(stderr, "fuzz_routing_seeds: %s\n", r.Error().c_str());
        return 1;
    }
    if (!qvftest::ReadMapRoutingClusters(r, t, clusters, error)) {
        std::fprintf(stderr, "fuzz_routing_seeds: %s\n", error.c_str());
        return 1;
    }
    for (size_t i = 0; i < clusters.size() && i < max; ++i) {
        const qvftest::MapRoutingCluster& c = clusters[i];
        const struct {
            const char* target;
            const std::vector<uint8_t>& bytes;
        } seeds[] = {{"routing_cluster", c.routing}, {"guidance_cluster", c.guidance}, {"road_names", c.names}};
        for (const auto& s : seeds) {
            const std::filesystem::path dir = std::filesystem::path(folder) / s.target;
            std::filesystem::create_directories(dir);
            const std::filesystem::path file = dir / (name + "-" + std::to_string(c.entry.key));
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(s.bytes.data()), std::streamsize(s.bytes.size()));
            if (!out) {
                std::fprintf(stderr, "fuzz_routing_seeds: cannot write %s\n", file.c_str());
                return 1;
            }
        }
    }
    std::printf("%zu clusters of %s written\n", std::min(max, clusters.size()), argv[1]);
    return 0;
}
