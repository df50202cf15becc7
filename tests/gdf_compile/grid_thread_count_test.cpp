// A TeleAtlas grid compiled end to end by the console program with 1, 2 and 8 worker threads
// (QVF_THREADS): the routing, guidance and road-name clusters are then read, converted and
// compressed on that many workers, and the map file must come out the same, byte for byte, but
// for its creation time.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Export/Common/QVFFileLayout.h"
#include "tests/console/console_test_support.h"
#include "tests/gdf_builder/GDFBuilder.h"
#include "tests/gdf_builder/TeleAtlasTown.h"
#include "tests/qvf_frame/qvf_file_reader.h"
#include "tests/qvf_frame/qvf_routing_reader.h"

namespace {

using QVFFileLayout::kCreationTimePos;

TEST(GridCompile, SameMapFileWhateverTheThreadCount)
{
    // 24 x 24 junctions: 2 * 24 * 23 = 1104 road elements, more than four clusters of at most
    // 255 edges.
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.Path().empty());
    {
        GDFBuilder b(GDFBuilder::TeleAtlas);
        WriteTeleAtlasGrid(b, 24, 100);
        b.WriteFile(scratch.File("grid.db"));
    }
    scratch.Write("work/Celdrith/BorderDB/BorderDB_TeleAtlas.cfg", "1\n0:sqlite:border.db\n");
    scratch.Write("settings.ini", "");
    std::filesystem::create_directories(scratch.File("tmp"));

    std::vector<uint8_t> first;
    for (const char* threads : {"1", "2", "8"}) {
        SCOPED_TRACE(std::string("threads ") + threads);
        // A fresh permanent-ID store and no map file of the run before.
        std::filesystem::remove(scratch.File("work/Celdrith/BorderDB/border.db"));
        std::filesystem::remove(scratch.File("grid.qvf"));
        ProgramOptions options;
        options.environment = {{"QVF_SETTINGS_FILE", scratch.File("settings.ini")}, {"QVF_THREADS", threads}};
        const ProgramRun run =
            RunProgram({"-g", "grid.db", "-o", "grid.qvf"}, scratch.File("tmp"), scratch.Path(), options);
        ASSERT_EQ(run.status, 0) << run.LastLine();
        qvftest::QVFFileReader r;
        ASSERT_TRUE(r.Load(scratch.File("grid.qvf"))) << r.Error();
        qvftest::SectionTable t;
        ASSERT_TRUE(r.ReadSectionTable(t));
        std::vector<qvftest::RoutingBTreeEntry> entries;
        ASSERT_TRUE(qvftest::ReadRoutingBTree(r, t.routingBTree.rootOffset, t.routingBTree.height, entries))
            << r.Error();
        ASSERT_GE(entries.size(), 5u);
        const std::vector<uint8_t>& bytes = r.Bytes();
        if (first.empty()) {
            first = bytes;
            continue;
        }
        ASSERT_EQ(bytes.size(), first.size());
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i < kCreationTimePos || i >= kCreationTimePos + 4) {
                ASSERT_EQ(bytes[i], first[i]) << "byte " << i;
            }
        }
    }
}

} // namespace
