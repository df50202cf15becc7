// GDF POIs compiled end to end by the console program, beside POIs of a CSV file: a TeleAtlas grid
// town (default 100 x 100 junctions at 1000 units) with P POI point features (default 1,000,000)
// spread over its east-west roads, each tied to its road by a 1022 relationship, of the POI
// classes with and without brands. Three runs, each a process of its own with a fresh store:
//   grid        `-g grid.db -o grid.qvf` of the grid without POIs (the road network's share);
//   grid+POIs   the same with the POIs;
//   CSV         `-i pois.csv -o csv.qvf` with P rows of the standard form.
// Printed: seconds and peak resident memory per run, GDF POIs per second over the difference
// between the first two runs, CSV POIs per second over the third.
//
// The runs are started from a fresh image of this program (it execs itself once the inputs are
// written): a process forked from the writer of the inputs would carry its memory as its own
// starting peak (the peak of a process lasts through exec), and the fork would copy its page tables.
//
// Usage: bench_gdf_pois [pois] [--grid n] [--dir folder] [--console path]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/ConsoleRun.h"
#include "tests/gdf_builder/TeleAtlasLayer.h"
#include "tests/gdf_builder/TeleAtlasTown.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kSpacing = 1000;
constexpr int32_t kOriginY = 1000;

using qvfbench::Now;
using qvfbench::ProcessRun;

// The console program in dir, its output into dir/out.txt.
ProcessRun Start(const std::string& console, const std::vector<std::string>& args, const std::string& dir)
{
    qvfbench::PrepareCompileFolder(dir);
    std::vector<std::string> command{console};
    command.insert(command.end(), args.begin(), args.end());
    return qvfbench::RunInFolder(command, dir, dir + "/out.txt");
}

struct PoiKind {
    int32_t featureClass;
    const char* brand;
};
const PoiKind kKinds[] = {{7311, "Aral"}, {7314, "Ibis Budget"}, {7315, "Burger King"}, {9910, "BMW Autohaus"},
                          {7312, "Hertz"}, {7320, ""},           {9911, ""},           {7311, "Freie Tankstelle"}};

void WriteGrid(const std::string& path, int32_t n, long pois)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    WriteTeleAtlasGrid(b, n, kSpacing, 0, kOriginY);
    TeleAtlasLayer ta(b);
    const long rowRoads = long(n - 1) * n; // the first roads of the grid run west to east
    char text[64];
    for (long p = 0; p < pois; ++p) {
        const long road = p % rowRoads;
        const int32_t i = int32_t(road % (n - 1)), j = int32_t(road / (n - 1));
        const int32_t x = i * kSpacing + 1 + int32_t((p / rowRoads) % (kSpacing - 2));
        const int32_t y = kOriginY + j * kSpacing + 10;
        const PoiKind& kind = kKinds[p % std::size(kKinds)];
        std::snprintf(text, sizeof text, "POI %ld", p);
        std::vector<TAField> fields{TAField::Text("ON", text), TAField::Text("TL", "+4989" + std::to_string(p))};
        if (*kind.brand != 0)
            fields.push_back(TAField::Text("BN", kind.brand));
        const auto point = b.Point(kind.featureClass, {}, {ta.Run(fields)});
        DbPointFeature& record = b.EditPoint(point);
        record.m_rect = dbRectangle(x, y, x, y);
        record.m_exportZone = 1;
        b.Relationship(1022, {GDFBuilder::Part(dbReference<DbLineFeature>(oid_t(road + 1))), GDFBuilder::Part(point)});
    }
    b.WriteFile(path);
}

bool WriteCsv(const std::string& path, long rows)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::fputs("CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;"
               "Telephone;NationalImportance;SourceID;ExtentionContentType;ExtentionContent\n",
               f);
    for (long i = 0; i < rows; ++i)
        std::fprintf(f, "DEU;%ld;POI %ld;80331;Muenchen;Hauptstrasse;%ld;%.5f;%.5f;+4989%ld;0;%ld;;\n", 400 + i % 20, i,
                     i % 300, 11.0 + (i % 10007) * 0.0001, 48.0 + (i % 9973) * 0.0001, i, i);
    return std::fclose(f) == 0;
}

void Print(const char* label, const ProcessRun& r)
{
    std::printf("%-10s %s %8.2f s  peak %8.1f MB\n", label, r.ok ? "ok    " : "FAILED", r.seconds, r.peakKiB / 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    long pois = 1000000;
    int32_t n = 100;
    std::string dir = (fs::temp_directory_path() / "qvf-bench-gdf-pois").string();
    std::string console = QVF_CONSOLE_PROGRAM;
    bool runsOnly = false; // the inputs are written: the runs alone (this program's second image)
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs-only")
            runsOnly = true;
        else if (a == "--grid" && i + 1 < argc)
            n = std::atoi(argv[++i]);
        else if (a == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "--console" && i + 1 < argc)
            console = argv[++i];
        else
            pois = std::atol(argv[i]);
    }
    if (n < 2 || pois < 1) {
        std::fprintf(stderr, "usage: bench_gdf_pois [pois] [--grid n] [--dir folder] [--console path]\n");
        return 2;
    }
    const std::string bare = dir + "/grid", full = dir + "/pois", csv = dir + "/csv";
    if (!runsOnly) {
        fs::remove_all(dir);
        for (const std::string& d : {bare, full, csv})
            fs::create_directories(d);
        std::printf("grid %d x %d, %ld POIs\n", n, n, pois);
        double t0 = Now();
        WriteGrid(bare + "/grid.db", n, 0);
        WriteGrid(full + "/grid.db", n, pois);
        if (!WriteCsv(csv + "/pois.csv", pois)) {
            std::fprintf(stderr, "cannot write %s/pois.csv\n", csv.c_str());
            return 1;
        }
        std::printf("inputs written in %.1f s\n", Now() - t0);
        std::fflush(stdout);
        std::vector<char*> again(argv, argv + argc);
        again.push_back(const_cast<char*>("--runs-only"));
        again.push_back(nullptr);
        execv("/proc/self/exe", again.data());
        std::printf("(cannot start a fresh image: the peaks below include this program's own memory)\n");
    }

    const ProcessRun grid = Start(console, {"-g", "grid.db", "-o", "grid.qvf"}, bare);
    const ProcessRun withPois = Start(console, {"-g", "grid.db", "-o", "grid.qvf"}, full);
    const ProcessRun fromCsv = Start(console, {"-i", "pois.csv", "-o", "csv.qvf"}, csv);
    Print("grid", grid);
    Print("grid+POIs", withPois);
    Print("CSV", fromCsv);
    const double gdfSeconds = withPois.seconds - grid.seconds;
    if (gdfSeconds > 0)
        std::printf("GDF POIs: %.0f POIs/s (%.2f s over the grid alone)\n", pois / gdfSeconds, gdfSeconds);
    if (fromCsv.seconds > 0)
        std::printf("CSV POIs: %.0f POIs/s\n", pois / fromCsv.seconds);
    std::printf("map files: grid+POIs %ju bytes, CSV %ju bytes\n",
                uintmax_t(fs::exists(full + "/grid.qvf") ? fs::file_size(full + "/grid.qvf") : 0),
                uintmax_t(fs::exists(csv + "/csv.qvf") ? fs::file_size(csv + "/csv.qvf") : 0));
    return grid.ok && withPois.ok && fromCsv.ok ? 0 : 1;
}
