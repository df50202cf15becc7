// The Vestrel installer with the compilers the sync tool carries: a table whose name holds a
// blank becomes a map on the device, which the project's readers decode POI by POI.
#include "InstallFixture.h"

#include "OnBMapServer/OnBPhysicalStorage/OnBQVFFrameReader.h"
#include "synctool/EmbeddedCompilers.h"
#include "synctool/Install/Installers.h"
#include "synctool/Writers/PoiFileWriters.h"
#include "tests/qvf_frame/qvf_map_pois.h"

#include <cstdlib>
#include <set>
#include <tuple>

namespace install_test {
namespace {

const char* const kTransferred = "Die Daten wurden erfolgreich übertragen.\n\nKlicken Sie auf den Button \"Ok\".";
const char* const kTable = "Blitzer Ost";

// Name, type, country, x and y of a POI of the map.
using PoiValues = std::tuple<std::string, uint16_t, uint8_t, int64_t, int64_t>;

class VestrelCompilers : public InstallWorld {
protected:
    void SetUp() override
    {
        InstallWorld::SetUp();
        SyncTool::RegisterEmbeddedCompilers();
        card = device / "Vestrel";
        temp = base / "temp";
        fs::create_directories(temp);
        tempVariable = std::make_unique<ScopedEnv>("TEMP", temp.string());
        // The GUI compiler's Qt start-up objects are suppressed by their callers' names, which
        // a leak report of a sanitizer build shows only with full stacks.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = asan && *asan ? std::string(asan) + ":" : std::string();
        asanVariable = std::make_unique<ScopedEnv>("ASAN_OPTIONS", options + "fast_unwind_on_malloc=0");
        fs::create_directories(program / "util");
        fs::copy_file(fs::path(QVF_SOURCE_DIR) / "QVFCreatorApp" / "CountryCode.csv",
                      program / "util" / "CountryCode.csv");
        Put(card / "poi.cfg", "[PoiCategories]\r\n");
        Put(card / "Poi" / "poi.pc", "<types></types>");
        Put(card / "Res" / "QN.PoiLayer.de.resource", "");
    }
    void TearDown() override
    {
        asanVariable.reset();
        tempVariable.reset();
        InstallWorld::TearDown();
    }
    // The table as the download writes it for the compiler.
    void WriteTable(bool fourteenColumns)
    {
        int rows = 0;
        Put(pois / (std::string(kTable) + ".csv"),
            FormatCompilerCsv("13.4|52.5|Blitzer Mitte\n11.5761|48.1372|Blitzer Ring\n", "9000", fourteenColumns,
                              rows));
        ASSERT_EQ(rows, 2);
        Put(pois / (std::string(kTable) + ".png"), "icon");
    }

    fs::path card, temp;
    std::unique_ptr<ScopedEnv> tempVariable, asanVariable;
};

TEST_F(VestrelCompilers, ATableNamedWithABlankConvertsWithBothCompilers)
{
    ASSERT_TRUE(SyncTool::GuiCompilerEmbedded());
    ASSERT_TRUE(SyncTool::ConsoleCompilerEmbedded());
    struct Case {
        bool version6;
        uint32_t formatVersion;
    };
    for (const Case c : {Case{true, 36}, Case{false, 32}}) {
        const std::string label = c.version6 ? "console compiler" : "GUI compiler";
        fs::remove_all(pois);
        fs::remove_all(card / "MapRegions");
        WriteTable(c.version6);
        Put(card / "poi.cfg", "[PoiCategories]\r\n");
        Put(card / "Poi" / "poi.pc", "<types></types>");
        Put(card / "Res" / "QN.PoiLayer.de.resource", "");
        ui.ClearEvents();
        ui.AddAnswer("yesno:yes");
        if (c.version6)
            SyncTool::InstallVestrelV6({kTable}, {"9000"}, Recorder());
        else
            SyncTool::InstallVestrelV5({kTable}, {"9000"}, Recorder());
        EXPECT_EQ(ui.NoticeTexts(), (Strings{kTransferred})) << label;

        const fs::path map = card / "MapRegions" / "Blitzer Ost.qvf";
        std::vector<uint8_t> bytes;
        OnBQVFFrame frame;
        std::string error;
        ASSERT_TRUE(ReadQVFFile(map.string(), bytes, frame, &error)) << label << ": " << error;
        EXPECT_EQ(frame.m_formatVersion, c.formatVersion) << label;
        EXPECT_EQ(frame.m_worldRegion, 0) << label;
        std::vector<qvftest::MapPoi> found;
        ASSERT_TRUE(qvftest::ReadMapPois(bytes, frame, found, error)) << label << ": " << error;
        // Names in capitals, the type code of the table, Germany (49), and the positions in
        // metres: trunc(lon * 0.01745329252 * 6371000) east and trunc(ln(tan(lat * 0.00872664625997 +
        // 0.78539816339745)) * 6371000) north (worked out apart), to within the step of the map's grid.
        std::multiset<std::tuple<std::string, uint16_t, uint8_t>> named;
        for (const qvftest::MapPoi& p : found) {
            named.insert({p.poi.name, p.poi.type, p.country});
            const bool mitte = p.poi.name == "BLITZER MITTE";
            EXPECT_NEAR(static_cast<double>(p.poi.x), mitte ? 1490012 : 1287203, 2) << label << " " << p.poi.name;
            EXPECT_NEAR(static_cast<double>(p.poi.y), mitte ? 6883330 : 6122851, 2) << label << " " << p.poi.name;
        }
        EXPECT_EQ(named, (std::multiset<std::tuple<std::string, uint16_t, uint8_t>>{{"BLITZER MITTE", 9000, 49},
                                                                                    {"BLITZER RING", 9000, 49}}))
            << label;

        EXPECT_EQ(Get(card / "poi.cfg"), "[PoiCategories]\r\nPoiCategory_9000=Blitzer Ost\r\n\r\n[Blitzer Ost]\r\n"
                                         "SearchRadius=30000\r\nVisibility=1\r\nQvfName=Blitzer Ost.qvf; Ostrevo\r\n")
            << label;
        EXPECT_EQ(Get(card / "Poi" / "vestrel" / "Blitzer Ost.png"), "icon") << label;
        EXPECT_EQ(Get(card / "Res" / "QN.PoiLayer.de.resource"), "PoiLayerBlitzer Ost\tBlitzer Ost\r\n") << label;
        EXPECT_TRUE(fs::is_empty(temp)) << label << ": the compiler and its folders are gone";
    }
    // The GUI compiler's log of the run stays beside the table.
    EXPECT_TRUE(fs::exists(pois / "Blitzer Ost.txt"));
}

} // namespace
} // namespace install_test
