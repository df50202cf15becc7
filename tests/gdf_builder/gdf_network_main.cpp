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
//     gdf_network nt-town-nl FILE      the same placed in the Netherlands, with its postal-code
//                                      file STEM-postal-codes.txt and its phoneme file
//                                      STEM-phonemes.txt beside FILE (STEM: FILE without ".db")
//     gdf_network grid N FILE [SPACING] N x N junctions, SPACING units apart (default 100)
//     gdf_network named N FILE          the named grid of TeleAtlasNamedGrid.h, order-8 areas of 20 x 20
//     gdf_network complete N FILE       the complete grid of CompleteGrid.h (TeleAtlas; nt-complete: Navteq)
//                                      and the exchange files of its location table below work/Celdrith/
//                                      beside FILE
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
#include "tests/gdf_builder/NavteqTown.h"
#include "tests/gdf_builder/TeleAtlasAddressTown.h"
#include "tests/gdf_builder/TeleAtlasAmericanTown.h"
#include "tests/gdf_builder/TeleAtlasMotorwayTown.h"
#include "tests/gdf_builder/TeleAtlasNamedGrid.h"
#include "tests/gdf_builder/TeleAtlasTmcTown.h"
#include "tests/gdf_builder/TeleAtlasTown.h"

int main(int argc, char** argv)
{
    const std::string kind = argc > 1 ? argv[1] : "";
    try {
        GDFBuilder b(kind == "nt-town" || kind == "nt-town-nl" || kind == "nt-complete" ? GDFBuilder::Navteq
                                                                                        : GDFBuilder::TeleAtlas);
        std::string file;
        if (kind == "nt-town" && argc == 3) {
            NavteqTown town(b);
            file = argv[2];
        } else if (kind == "nt-town-nl" && argc == 3) {
            NavteqTown town(b, NavteqTown::Netherlands);
            file = argv[2];
            std::string stem = file;
            if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, ".db") == 0)
                stem.resize(stem.size() - 3);
            for (const auto& [name, text] : {std::make_pair(stem + "-postal-codes.txt", NavteqTown::DutchPostalCodeFile()),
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
            const std::filesystem::path beside = std::filesystem::path(file).parent_path();
            const std::string folder =
                argc == 4 ? std::string(argv[3])
                          : (beside / "work" / "Celdrith" / TeleAtlasTmcTown::GermanTableFolder()).string();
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
        } else if ((kind == "complete" || kind == "nt-complete") && argc == 4) {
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
            std::fprintf(stderr, "usage: gdf_network town|address|american|motorway|nt-town|nt-town-nl FILE | "
                                 "gdf_network tmc FILE [FOLDER] | gdf_network grid N FILE [SPACING] | "
                                 "gdf_network named N FILE | gdf_network complete|nt-complete N FILE\n");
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
