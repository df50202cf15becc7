// The road-name block of a TeleAtlas grid compiled end to end with `-g`: the named grid of
// tests/gdf_builder/TeleAtlasNamedGrid.h (every row and column a street of its own name, order-8
// areas with postal codes, house numbers on both sides of every road element) against the
// unnamed grid of the same size (WriteTeleAtlasGrid). Each compile is a process of its own in a
// fresh folder; prints the wall time of the compile, the road-name block's bytes (from the
// program's "Road-name block:" line) per road element and the map file's size.
//
// Usage: bench_road_names [side] [folder]     (default 100 x 100 junctions, /tmp)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/gdf_builder/GDFBuilder.h"
#include "tests/gdf_builder/TeleAtlasNamedGrid.h"
#include "tests/gdf_builder/TeleAtlasTown.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    double seconds = 0;
    unsigned long long nameBytes = 0, mapBytes = 0;
    int clusters = 0;
    bool ok = false;
};

Result Compile(const fs::path& dir)
{
    Result r;
    const std::string command = "cd '" + dir.string() + "' && TEMP='" + (dir / "tmp").string() +
                                "' QVF_SETTINGS_FILE='" + (dir / "settings.ini").string() + "' '" +
                                QVF_CONSOLE_PROGRAM + "' -g grid.db -o grid.qvf > run.txt 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream in(dir / "run.txt");
    std::string line;
    while (std::getline(in, line))
        if (std::sscanf(line.c_str(), "Road-name block: clusters %d, %llu bytes", &r.clusters, &r.nameBytes) == 2)
            r.ok = true;
    std::error_code ec;
    r.mapBytes = fs::file_size(dir / "grid.qvf", ec);
    r.ok = r.ok && status == 0 && !ec;
    return r;
}

fs::path Folder(const fs::path& root, const char* name)
{
    const fs::path dir = root / name;
    fs::remove_all(dir);
    fs::create_directories(dir / "tmp");
    fs::create_directories(dir / "work/Celdrith/BorderDB");
    std::ofstream(dir / "work/Celdrith/BorderDB/BorderDB_TeleAtlas.cfg") << "1\n0:sqlite:border.db\n";
    std::ofstream(dir / "settings.ini") << "";
    return dir;
}

} // namespace

int main(int argc, char** argv)
{
    const int side = argc > 1 ? std::atoi(argv[1]) : 100;
    const fs::path root = fs::path(argc > 2 ? argv[2] : "/tmp") / "bench_road_names";
    if (side < 4 || side > 1000) {
        std::fprintf(stderr, "usage: %s [side 4..1000] [folder]\n", argv[0]);
        return 2;
    }
    const double elements = 2.0 * side * (side - 1);
    const fs::path named = Folder(root, "named"), unnamed = Folder(root, "unnamed");
    {
        GDFBuilder b(GDFBuilder::TeleAtlas);
        WriteTeleAtlasNamedGrid(b, side, 20, true);
        b.WriteFile((named / "grid.db").string());
    }
    {
        GDFBuilder b(GDFBuilder::TeleAtlas);
        WriteTeleAtlasGrid(b, side, 200);
        b.WriteFile((unnamed / "grid.db").string());
    }
    std::printf("grid %d x %d junctions, %.0f road elements\n", side, side, elements);
    for (const auto& [label, dir] : {std::pair{"unnamed", unnamed}, std::pair{"named", named}}) {
        const Result r = Compile(dir);
        if (!r.ok) {
            std::fprintf(stderr, "%s: the compile failed, see %s\n", label, (dir / "run.txt").c_str());
            return 1;
        }
        std::printf("%-8s compile %.2f s, road-name block %llu bytes in %d clusters (%.2f bytes per road element), "
                    "map file %llu bytes\n",
                    label, r.seconds, r.nameBytes, r.clusters, double(r.nameBytes) / elements, r.mapBytes);
    }
    return 0;
}
