// Writes a TeleAtlas GDF database of one of the test networks, for trying the console compiler
// by hand and for the benchmarks:
//
//     gdf_network town FILE            the town of TeleAtlasTown.h
//     gdf_network address FILE         the named town of two countries of TeleAtlasAddressTown.h
//     gdf_network american FILE        the town in two states of the USA of TeleAtlasAmericanTown.h
//     gdf_network motorway FILE        the motorway with RDS-TMC references of TeleAtlasMotorwayTown.h
//     gdf_network tmc FILE [FOLDER]    the TMC town of TeleAtlasTmcTown.h and the exchange files of its
//                                      German location table in FOLDER (default: the table's folder
//                                      below work/Celdrith/ beside FILE, the default TMC data root
//                                      of a run there)
//     gdf_network nt-town FILE         the Navteq town of NavteqTown.h
//     gdf_network nt-town-pois FILE    the same with its named area Muenchen and its GDF POIs
//     gdf_network nt-town-nl FILE      the same placed in the Netherlands, with its postal-code
//                                      file STEM-postal-codes.txt and its phoneme file
//                                      STEM-phonemes.txt beside FILE (STEM: FILE without ".db")
//     gdf_network nt-town-nl-pois FILE the Dutch town with its named area Amsterdam and its GDF
//                                      POIs, and the same two files beside FILE
//     gdf_network complete FILE [FOLDER]    the complete TeleAtlas town of TeleAtlasCompleteTown.h and
//                                      the exchange files of its German location table in FOLDER
//                                      (default as for tmc)
//     gdf_network nt-complete FILE [FOLDER] the complete Navteq town of NavteqCompleteTown.h, likewise
//     gdf_network grid N FILE [SPACING] N x N junctions, SPACING units apart (default 100)
//     gdf_network named N FILE          the named grid of TeleAtlasNamedGrid.h, order-8 areas of 20 x 20
//     gdf_network complete-grid N FILE  the complete grid of CompleteGrid.h (TeleAtlas; nt-complete-grid:
//                                      Navteq) and the exchange files of its location table below
//                                      work/Celdrith/ beside FILE
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "tests/gdf_builder/CompleteGrid.h"
#include "tests/gdf_builder/GDFBuilder.h"
#include "tests/gdf_builder/NavteqCompleteTown.h"
#include "tests/gdf_builder/NavteqTown.h"
#include "tests/gdf_builder/TeleAtlasAddressTown.h"
#include "tests/gdf_builder/TeleAtlasAmericanTown.h"
#include "tests/gdf_builder/TeleAtlasCompleteTown.h"
#include "tests/gdf_builder/TeleAtlasMotorwayTown.h"
#include "tests/gdf_builder/TeleAtlasNamedGrid.h"
#include "tests/gdf_builder/TeleAtlasTmcTown.h"
#include "tests/gdf_builder/TeleAtlasTown.h"

namespace {

// The folder of a town's location table: the one given, else the table's folder below
// work/Celdrith/ beside the database (the default TMC data root of a run there).
std::string TableFolder(int argc, char** argv, const std::string& tableFolder)
{
    if (argc == 4)
        return argv[3];
    return (std::filesystem::path(argv[2]).parent_path() / "work" / "Celdrith" / tableFolder).string();
}

} // namespace

int main(int argc, char** argv)
{
    const std::string kind = argc > 1 ? argv[1] : "";
    try {
        const bool dutch = kind == "nt-town-nl" || kind == "nt-town-nl-pois";
        const bool navteq = dutch || kind == "nt-town" || kind == "nt-town-pois" || kind == "nt-complete" ||
                            kind == "nt-complete-grid";
        GDFBuilder b(navteq ? GDFBuilder::Navteq : GDFBuilder::TeleAtlas);
        std::string file;
        if (kind == "complete" && (argc == 3 || argc == 4)) {
            TeleAtlasCompleteTown town(b);
            file = argv[2];
            const std::string folder = TableFolder(argc, argv, TeleAtlasCompleteTown::GermanTableFolder());
            town.WriteLocationTables(folder);
            std::printf("%s written\n", folder.c_str());
        } else if (kind == "nt-complete" && (argc == 3 || argc == 4)) {
            NavteqCompleteTown town(b);
            file = argv[2];
            const std::string folder = TableFolder(argc, argv, NavteqCompleteTown::GermanTableFolder());
            town.WriteLocationTables(folder);
            std::printf("%s written\n", folder.c_str());
        } else if (navteq && argc == 3) {
            NavteqTown town(b, dutch ? NavteqTown::Netherlands : NavteqTown::Germany);
            if (kind == "nt-town-pois" || kind == "nt-town-nl-pois")
                town.AddPlacesAndPois();
            file = argv[2];
            std::string stem = file;
            if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, ".db") == 0)
                stem.resize(stem.size() - 3);
            if (dutch)
                for (const auto& [name, text] :
                     {std::make_pair(stem + "-postal-codes.txt", NavteqTown::DutchPostalCodeFile()),
                      std::make_pair(stem + "-phonemes.txt", NavteqTown::DutchPhonemeFile())}) {
                    std::ofstream out(name, std::ios::binary | std::ios::trunc);
                    out << text;
                    if (!out.flush())
                        throw std::runtime_error("cannot write " + name);
                    std::printf("%s written\n", name.c_str());
                }
        } else if (kind == "town" && argc == 3) {
            TeleAtlasTown town(b);
            file = argv[2];
        } else if (kind == "address" && argc == 3) {
            TeleAtlasAddressTown town(b);
            file = argv[2];
        } else if (kind == "american" && argc == 3) {
            TeleAtlasAmericanTown town(b);
            file = argv[2];
        } else if (kind == "motorway" && argc == 3) {
            TeleAtlasMotorwayTown motorway(b);
            file = argv[2];
        } else if (kind == "tmc" && (argc == 3 || argc == 4)) {
            TeleAtlasTmcTown town(b);
            file = argv[2];
            const std::string folder = TableFolder(argc, argv, TeleAtlasTmcTown::GermanTableFolder());
            town.WriteLocationTables(folder);
            std::printf("%s written\n", folder.c_str());
        } else if (kind == "grid" && (argc == 4 || argc == 5)) {
            const long n = std::strtol(argv[2], nullptr, 10);
            const long spacing = argc == 5 ? std::strtol(argv[4], nullptr, 10) : 100;
            if (n < 2 || n > 2000 || spacing < 1 || spacing > 100000 || (n - 1) * spacing > 100000000) {
                std::fprintf(stderr, "gdf_network: a grid needs 2 to 2000 junctions a side, 1 to 100000 units apart\n");
                return 2;
            }
            WriteTeleAtlasGrid(b, int32_t(n), int32_t(spacing));
            file = argv[3];
        } else if (kind == "named" && argc == 4) {
            const long n = std::strtol(argv[2], nullptr, 10);
            if (n < 4 || n > 1000) {
                std::fprintf(stderr, "gdf_network: a named grid needs 4 to 1000 junctions a side\n");
                return 2;
            }
            WriteTeleAtlasNamedGrid(b, int(n), 20, true);
            file = argv[3];
        } else if ((kind == "complete-grid" || kind == "nt-complete-grid") && argc == 4) {
            const long n = std::strtol(argv[2], nullptr, 10);
            if (n < 2 || n > 2000) {
                std::fprintf(stderr, "gdf_network: a complete grid needs 2 to 2000 junctions a side\n");
                return 2;
            }
            const CompleteGrid grid{int32_t(n)};
            grid.Write(b);
            file = argv[3];
            const std::string folder =
                (std::filesystem::path(file).parent_path() / "work" / "Celdrith" / CompleteGrid::TableFolder()).string();
            grid.WriteLocationTables(folder, b.GetFlavour());
            std::printf("%s written\n", folder.c_str());
        } else {
            std::fprintf(stderr, "usage: gdf_network town|address|american|motorway|nt-town|nt-town-pois|nt-town-nl|"
                                 "nt-town-nl-pois FILE | gdf_network tmc|complete|nt-complete FILE [FOLDER] | "
                                 "gdf_network grid N FILE [SPACING] | gdf_network named N FILE | "
                                 "gdf_network complete-grid|nt-complete-grid N FILE\n");
            return 2;
        }
        b.WriteFile(file);
        std::printf("%s written\n", file.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gdf_network: %s\n", e.what());
        return 1;
    }
    return 0;
}
