/*
 * Checks how RapiLibrary searches the device for folders: which folder the patterns and required
 * files select, in what order matches are reported, and how the search's own initialisation fits
 * with the caller's. The tests lay out files on a scratch device, search from the root and compare
 * the whole result list. The recorder's depth counts open initialisations, so its value after a
 * search shows whether they were balanced.
 */
#include <gtest/gtest.h>

#include "ScratchDevice.h"

namespace {

using Strings = std::vector<std::string>;

TEST(DeviceSearch, FindsTheFolderHoldingPoiCfgAndOpensPoiCfgThere)
{
    ScratchDevice d;
    ScratchDevice::Put(d.root / "Windows" / "readme.txt", "w");
    ScratchDevice::Put(d.root / "Storage Card" / "Vestrel" / "Poi.cfg", "[layers]\n");
    ScratchDevice::Put(d.root / "Storage Card" / "Vestrel" / "Poi" / "poi.pc", "pc");
    const Strings required = {"Poi.cfg"};
    // The old entry has to disappear, since the search replaces the list and doesn't append to it.
    Strings results = {"stale"};
    EXPECT_TRUE(d.rapi->SearchDevice("\\", {""}, &required, results, false));
    ASSERT_EQ(results, (Strings{"\\Storage Card\\Vestrel"}));
    const std::string r = results[0];
    // ReadDeviceFile needs an initialisation held by the caller. SearchDevice and DeviceFileExists
    // open and close their own, so they are called outside this pair.
    ASSERT_GE(d.rapi->CeRapiInit(), 0);
    std::string text;
    EXPECT_TRUE(d.rapi->ReadDeviceFile(r + "\\poi.cfg", text));
    EXPECT_EQ(text, "[layers]\n");
    d.rapi->CeRapiUninit();
    EXPECT_TRUE(d.rapi->DeviceFileExists(r + "\\Poi\\poi.pc"));
    EXPECT_EQ(d.recorder->depth, 0);
}

TEST(DeviceSearch, TheRootMatchGivesAnEmptyPath)
{
    ScratchDevice d;
    ScratchDevice::Put(d.root / "POI.CFG", "x");
    const Strings required = {"Poi.cfg"};
    Strings results;
    EXPECT_TRUE(d.rapi->SearchDevice("\\", {""}, &required, results, false));
    // A hit at the root still adds one entry, so a caller must tell it from a miss by the return
    // value or the list's size, not by the path's text.
    EXPECT_EQ(results, (Strings{""}));
}

TEST(DeviceSearch, PatternsRequiredFilesAndCollectAll)
{
    ScratchDevice d;
    ScratchDevice::Put(d.root / "A" / "Navman" / "curmaps.xml", "1");
    ScratchDevice::Put(d.root / "A" / "Navman" / "Deep" / "Navman" / "curmaps.xml", "2");
    ScratchDevice::Put(d.root / "B" / "navman" / "other.xml", "3");
    ScratchDevice::Put(d.root / "C" / "SmartST_CE" / "UserData" / "poitypes.xml", "4");
    const Strings curmaps = {"curmaps.xml"};
    const Strings poitypes = {"poitypes.xml"};
    const Strings twoFiles = {"curmaps.xml", "missing.xml"};
    struct Case {
        const char* name;
        Strings patterns;
        const Strings* required;
        bool collectAll;
        bool result;
        Strings results;
    };
    // Without collectAll the outer \A\Navman wins over the one nested below it; with collectAll
    // the nested one comes first. The matched part is reported in the pattern's spelling and its
    // parents in the disk's: pattern "navman" turns the folder A/Navman/Deep/Navman into
    // \A\Navman\Deep\navman.
    const Case cases[] = {
        {"first match, depth first", {"Navman"}, &curmaps, false, true, {"\\A\\Navman"}},
        {"collect all: sub-folders before the folder",
         {"Navman"},
         &curmaps,
         true,
         true,
         {"\\A\\Navman\\Deep\\Navman", "\\A\\Navman"}},
        {"without required files the folder itself",
         {"navman"},
         nullptr,
         true,
         true,
         {"\\A\\Navman\\Deep\\navman", "\\A\\navman", "\\B\\navman"}},
        {"two-level pattern", {"SmartST_CE\\UserData"}, &poitypes, false, true, {"\\C\\SmartST_CE\\UserData"}},
        {"second pattern after a miss", {"Garmin", "Navman"}, &curmaps, false, true, {"\\A\\Navman"}},
        {"one required file missing", {"Navman"}, &twoFiles, false, false, {}},
        {"nothing found", {"TomTom"}, nullptr, true, false, {}},
    };
    for (const Case& c : cases) {
        Strings results = {"stale"};
        EXPECT_EQ(d.rapi->SearchDevice("\\", c.patterns, c.required, results, c.collectAll), c.result) << c.name;
        EXPECT_EQ(results, c.results) << c.name;
        // The depth must return to 0 after a miss as well as after a hit.
        EXPECT_EQ(d.recorder->depth, 0) << c.name;
    }
}

TEST(DeviceSearch, NestsInsideTheCallersInitialisation)
{
    ScratchDevice d;
    ScratchDevice::Put(d.root / "Poi.cfg", "x");
    const Strings required = {"Poi.cfg"};
    Strings results;
    ASSERT_GE(d.rapi->CeRapiInit(), 0);
    EXPECT_TRUE(d.rapi->SearchDevice("\\", {""}, &required, results, false));
    EXPECT_EQ(d.recorder->depth, 1);
    std::string text;
    EXPECT_TRUE(d.rapi->ReadDeviceFile("\\poi.cfg", text)); // still initialised
    d.rapi->CeRapiUninit();
    // The caller's initialisation is level 1 and the search's own is level 2, so a maximum of 2
    // shows that the search opened its own even though one was already open.
    EXPECT_EQ(d.recorder->maxDepth, 2);
    EXPECT_EQ(d.recorder->depth, 0);
}

TEST(DeviceSearch, NoDeviceFindsNothing)
{
    ScratchDevice d;
    ScratchDevice::Put(d.root / "Poi.cfg", "x");
    // Poi.cfg is present on the device, so the failures below come from the refused initialisation
    // and not from a missing file.
    d.recorder->failInit = true;
    const Strings required = {"Poi.cfg"};
    Strings results = {"stale"};
    EXPECT_FALSE(d.rapi->SearchDevice("\\", {""}, &required, results, false));
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(d.rapi->DeviceFileExists("\\Poi.cfg"));
}

} // namespace
