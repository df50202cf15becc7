/*
 * Checks the file operations of RapiLibrary on a scratch device: reading, writing, copying,
 * deleting, connecting, and choosing the device from the settings. Most tests open an
 * initialisation, run operations through RapiLibrary, close it, and then look at the disk directly
 * with Get and Tree. Comparing the whole tree also reveals leftovers, such as half-written or
 * temporary files. The recorder supplies the call log and injects failures and delays.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "Platform/SettingsStore.h"
#include "ScratchDevice.h"
#include "synctool/Common/SyncToolSettings.h"

namespace {

// Calls of the recorder that match a prefix.
std::vector<std::string> CallsStarting(const CeTransportRecorder& r, const std::string& prefix)
{
    std::vector<std::string> out;
    // Comparing from position 0 keeps "Init" from matching "Uninit". A call shorter than the
    // prefix simply compares unequal.
    for (const std::string& c : r.calls)
        if (c.compare(0, prefix.size(), prefix) == 0)
            out.push_back(c);
    return out;
}

TEST(DeviceTransport, ReadsFilesWholeAndReportsFailureApart)
{
    ScratchDevice d;
    d.Put(d.root / "empty.txt", "");
    // The content looks like an error message on purpose: success has to be told by the return
    // value, not by the text that was read.
    d.Put(d.root / "word.txt", "error");
    // The explicit length 5 keeps the NUL and what follows it; without it the string would end
    // after "ab".
    d.Put(d.root / "nul.bin", std::string("ab\0cd", 5));
    d.Put(d.root / "Folder" / "Poi.cfg", "[poi]\r\n");
    fs::create_directories(d.root / "adir");
    struct Case {
        const char* path;
        bool ok;
        std::string bytes;
    };
    // Paths match whatever their case and with either slash. A missing file, a folder and a
    // missing parent all fail, and leave the output empty.
    const Case cases[] = {
        {"\\empty.txt", true, ""},
        {"\\word.txt", true, "error"},
        {"\\nul.bin", true, std::string("ab\0cd", 5)},
        {"\\folder\\poi.cfg", true, "[poi]\r\n"},
        {"\\FOLDER\\POI.CFG", true, "[poi]\r\n"},
        {"/Folder/Poi.cfg", true, "[poi]\r\n"},
        {"\\missing.txt", false, ""},
        {"\\adir", false, ""},
        {"\\nothere\\poi.cfg", false, ""},
    };
    ASSERT_GE(d.rapi->CeRapiInit(), 0);
    for (const Case& c : cases) {
        // The old text shows that a failed read clears the output instead of leaving it as it was.
        std::string bytes = "stale";
        EXPECT_EQ(d.rapi->ReadDeviceFile(c.path, bytes), c.ok) << c.path;
        EXPECT_EQ(bytes, c.bytes) << c.path;
    }
    d.rapi->CeRapiUninit();
    EXPECT_EQ(d.recorder->depth, 0);
}

TEST(DeviceTransport, OperationsNeedAnInitialisation)
{
    ScratchDevice d;
    d.Put(d.root / "a.txt", "x");
    std::string bytes;
    EXPECT_FALSE(d.rapi->ReadDeviceFile("\\a.txt", bytes));
    EXPECT_FALSE(d.rapi->WriteDeviceFile("\\b.txt", "y", 1));
    EXPECT_FALSE(d.rapi->DevicePathExists("\\a.txt"));
    // DeviceFileExists brackets itself.
    EXPECT_TRUE(d.rapi->DeviceFileExists("\\A.TXT"));
    EXPECT_FALSE(d.rapi->DeviceFileExists("\\b.txt"));
    // The refused write to b.txt must leave no file behind, not even an empty one.
    EXPECT_EQ(ScratchDevice::Tree(d.root), "a.txt:1 ");
    // The two DeviceFileExists calls account for both pairs. The three refused operations before
    // them open no initialisation of their own.
    EXPECT_EQ(CallsStarting(*d.recorder, "Init").size(), 2u);
    EXPECT_EQ(CallsStarting(*d.recorder, "Uninit").size(), 2u);
}

TEST(DeviceTransport, CopiesInPiecesOf10240Bytes)
{
    ScratchDevice d;
    std::string content(25000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + 3);
    const fs::path local = d.base / "local.bin";
    ScratchDevice::Put(local, content);
    ASSERT_GE(d.rapi->CeRapiInit(), 0);
    EXPECT_TRUE(d.rapi->CopyFileToDevice(local.string(), "\\Map.qvf"));
    d.rapi->CeRapiUninit();
    const std::vector<std::string> writes = CallsStarting(*d.recorder, "WriteFile");
    // 25000 bytes make two full pieces of 10240 and a rest of 25000 - 20480 = 4520.
    EXPECT_EQ(writes, (std::vector<std::string>{"WriteFile 10240", "WriteFile 10240", "WriteFile 4520"}));
    EXPECT_EQ(ScratchDevice::Get(d.root / "Map.qvf"), content);
    EXPECT_EQ(ScratchDevice::Tree(d.root), "Map.qvf:25000 ");
}

TEST(DeviceTransport, FailedWritesAndCreatesAreReportedAndKeepTheOldFile)
{
    struct Case {
        const char* name;
        // Number of the write that fails, counted from 1; 0 means that no write fails.
        int failWrite;
        bool failCreate;
        bool failClose;
    };
    const Case cases[] = {
        {"second write fails", 2, false, false},
        {"first write fails", 1, false, false},
        {"create fails", 0, true, false},
        {"putting in place fails", 0, false, true},
    };
    for (const Case& c : cases) {
        ScratchDevice d;
        const fs::path local = d.base / "local.bin";
        // This size takes three writes, so a failure at the second one comes when part of the new
        // content has already been written.
        ScratchDevice::Put(local, std::string(25000, 'n'));
        ScratchDevice::Put(d.root / "Poi" / "poi.pc", "old");
        d.recorder->failWriteNumber = c.failWrite;
        d.recorder->failClose = c.failClose;
        if (c.failCreate)
            d.recorder->failCreate.insert("\\Poi\\poi.pc");
        ASSERT_GE(d.rapi->CeRapiInit(), 0);
        EXPECT_FALSE(d.rapi->CopyFileToDevice(local.string(), "\\Poi\\poi.pc")) << c.name;
        // The counter runs on across calls. For failWrite 2 it is set to 1, so the single write of
        // the short text becomes number 2 and fails too.
        d.recorder->writes = c.failWrite > 0 ? c.failWrite - 1 : 0; // the next write is the failing one
        EXPECT_FALSE(d.rapi->WriteDeviceFile("\\Poi\\poi.pc", "newer", 5)) << c.name;
        d.rapi->CeRapiUninit();
        EXPECT_EQ(ScratchDevice::Get(d.root / "Poi" / "poi.pc"), "old") << c.name;
        // One file of 3 bytes means that the old content survived and that no partial or temporary
        // file stayed beside it.
        EXPECT_EQ(ScratchDevice::Tree(d.root), "Poi/ Poi/poi.pc:3 ") << c.name;
    }
}

TEST(DeviceTransport, WritesReplaceTheFileUnderItsOwnName)
{
    ScratchDevice d;
    ScratchDevice::Put(d.root / "Res" / "Layer.txt", "old text");
    ASSERT_GE(d.rapi->CeRapiInit(), 0);
    // The path differs in case from the name on disk. The existing file is replaced and keeps the
    // name Layer.txt, with no second file layer.txt appearing.
    EXPECT_TRUE(d.rapi->WriteDeviceFile("\\res\\layer.txt", "new", 3));
    EXPECT_TRUE(d.rapi->WriteDeviceFile("\\res\\empty.txt", "", 0));
    EXPECT_TRUE(d.rapi->CeCreateDirectory("\\Res\\Sub"));
    EXPECT_FALSE(d.rapi->CeCreateDirectory("\\res\\sub"));       // exists already
    EXPECT_FALSE(d.rapi->CeCreateDirectory("\\gone\\sub"));      // parent missing
    EXPECT_FALSE(d.rapi->WriteDeviceFile("\\Res\\Sub", "x", 1)); // a folder is not replaced
    d.rapi->CeRapiUninit();
    EXPECT_EQ(ScratchDevice::Get(d.root / "Res" / "Layer.txt"), "new");
    // The order is by byte value, so the capitals of Layer.txt and Sub come before the small e of
    // empty.txt.
    EXPECT_EQ(ScratchDevice::Tree(d.root), "Res/ Res/Layer.txt:3 Res/Sub/ Res/empty.txt:0 ");
}

TEST(DeviceTransport, DeleteRemovesFilesOnly)
{
    ScratchDevice d;
    ScratchDevice::Put(d.root / "MapRegions" / "A.qvf", "1");
    fs::create_directories(d.root / "MapRegions" / "Keep");
    ASSERT_GE(d.rapi->CeRapiInit(), 0);
    EXPECT_TRUE(d.rapi->CeDeleteFile("\\mapregions\\a.QVF"));
    // The file is already gone, so deleting it again reports failure.
    EXPECT_FALSE(d.rapi->CeDeleteFile("\\mapregions\\a.QVF"));
    EXPECT_FALSE(d.rapi->CeDeleteFile("\\mapregions\\Keep"));
    d.rapi->CeRapiUninit();
    EXPECT_EQ(ScratchDevice::Tree(d.root), "MapRegions/ MapRegions/Keep/ ");
}

TEST(DeviceTransport, DotDotAndLinksAreRefused)
{
    ScratchDevice d;
    ScratchDevice::Put(d.outside / "secret.txt", "secret");
    ScratchDevice::Put(d.root / "in.txt", "in");
    fs::create_directory_symlink(d.outside, d.root / "LinkDir");
    fs::create_symlink(d.outside / "secret.txt", d.root / "link.txt");
    const fs::path local = d.base / "local.bin";
    ScratchDevice::Put(local, "payload");
    // The paths cover a climb out of the root, links to a folder and to a file, a link named in
    // another case, and plain dot parts. "\x\..\in.txt" would end at a file inside the root and is
    // refused all the same: the parts of the path count, not only where it leads.
    const char* paths[] = {
        "\\..\\outside\\secret.txt",
        "\\LinkDir\\secret.txt",
        "\\linkdir\\new.txt",
        "\\link.txt",
        "\\.\\in.txt",
        "\\x\\..\\in.txt",
        "\\..",
    };
    ASSERT_GE(d.rapi->CeRapiInit(), 0);
    for (const char* p : paths) {
        std::string bytes;
        EXPECT_FALSE(d.rapi->ReadDeviceFile(p, bytes)) << p;
        EXPECT_FALSE(d.rapi->WriteDeviceFile(p, "x", 1)) << p;
        EXPECT_FALSE(d.rapi->CopyFileToDevice(local.string(), p)) << p;
        // Deleting through a link must remove neither the link nor its target; the trees compared
        // at the end show both still there.
        EXPECT_FALSE(d.rapi->CeDeleteFile(p)) << p;
        EXPECT_FALSE(d.rapi->CeCreateDirectory(p)) << p;
        EXPECT_FALSE(d.rapi->DevicePathExists(p)) << p;
    }
    // A listing shows neither link.
    std::vector<CeFindData> entries;
    EXPECT_TRUE(d.rapi->CeFindFiles("\\*.*", entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "in.txt");
    d.rapi->CeRapiUninit();
    // The size 6 and the absence of new.txt show that no write or create went through a link.
    EXPECT_EQ(ScratchDevice::Tree(d.outside), "secret.txt:6 ");
    EXPECT_EQ(ScratchDevice::Get(d.outside / "secret.txt"), "secret");
    EXPECT_EQ(ScratchDevice::Tree(d.root), "LinkDir@ in.txt:2 link.txt@ ");
}

TEST(DeviceTransport, ConnectWaitsForTheAnswerAtMostTheGivenTime)
{
    struct Case {
        uint32_t delay;
        // Result of starting the connection; a negative value means that it was refused at once.
        // The result that arrives later is in answer.
        long initEx;
        long answer;
        bool connected;
        // A start that was accepted is closed by one Uninit whether or not the connection
        // succeeds, so Connect works as a probe and leaves nothing open for the caller.
        size_t uninits;
    };
    // With the limit of 500 ms used below, an answer after 100 ms counts and one after 800 ms is
    // too late.
    const Case cases[] = {
        {800, 0, 0, false, 1}, // answers too late
        {0, 0, 0, true, 1},    // answers at once
        {100, 0, 0, true, 1},  // answers in time
        {0, 0, -5, false, 1},  // answers with a failure
        {0, -1, 0, false, 0},  // refuses at once: nothing to uninitialise
    };
    for (const Case& c : cases) {
        ScratchDevice d;
        d.recorder->answerDelayMs = c.delay;
        d.recorder->initExResult = c.initEx;
        d.recorder->answerResult = c.answer;
        EXPECT_EQ(d.rapi->Connect(500), c.connected) << c.delay << " " << c.initEx << " " << c.answer;
        EXPECT_EQ(CallsStarting(*d.recorder, "Uninit").size(), c.uninits);
        EXPECT_EQ(d.recorder->depth, 0);
    }
}

TEST(DeviceTransport, DownloadWritesTheLocalFileOnlyFromAReadableDeviceFile)
{
    ScratchDevice d;
    ScratchDevice::Put(d.root / "Navman" / "custompoi.xml", "<xml/>");
    const fs::path good = d.base / "got.xml";
    const fs::path bad = d.base / "missing.xml";
    ASSERT_GE(d.rapi->CeRapiInit(), 0);
    EXPECT_TRUE(d.rapi->DownloadDeviceFile("\\navman\\CUSTOMPOI.XML", good.string()));
    EXPECT_FALSE(d.rapi->DownloadDeviceFile("\\navman\\nothere.xml", bad.string()));
    d.rapi->CeRapiUninit();
    EXPECT_EQ(ScratchDevice::Get(good), "<xml/>");
    // The device file has to be read before the local one is created, or a failed download would
    // leave an empty file here.
    EXPECT_FALSE(fs::exists(bad));
    EXPECT_EQ(ScratchDevice::Tree(d.base), "device/ device/Navman/ device/Navman/custompoi.xml:6 got.xml:6 outside/ ");
}

TEST(DeviceTransport, CopyOfAMissingLocalFileCreatesNothing)
{
    ScratchDevice d;
    ASSERT_GE(d.rapi->CeRapiInit(), 0);
    EXPECT_FALSE(d.rapi->CopyFileToDevice((d.base / "none.bin").string(), "\\none.bin"));
    d.rapi->CeRapiUninit();
    // The local file is checked before the device is touched, so not even a create is attempted.
    EXPECT_TRUE(CallsStarting(*d.recorder, "CreateFile").empty());
    EXPECT_EQ(ScratchDevice::Tree(d.root), "");
}

TEST(DeviceTransport, LoadFollowsTheDeviceFolderSetting)
{
    ScratchDevice d;
    ScratchDevice::Put(d.root / "Poi.cfg", "x");
    SettingsStore& store = SettingsStore::Instance();
    store.SetString(SyncToolSettings::kKey, "DeviceFolder", d.root.string());
    // Built without a transport, so it can't connect until Load sets one up from the DeviceFolder
    // setting.
    RapiLibrary fromSettings;
    EXPECT_FALSE(fromSettings.Connect(500)); // nothing loaded yet
    EXPECT_TRUE(fromSettings.Load());
    EXPECT_TRUE(fromSettings.Connect(500));
    EXPECT_TRUE(fromSettings.DeviceFileExists("\\poi.cfg"));
    store.SetString(SyncToolSettings::kKey, "DeviceFolder", (d.base / "unplugged").string());
    EXPECT_FALSE(fromSettings.Load());
    // A failed Load also drops the device loaded earlier. Its folder still exists, yet neither
    // Connect nor DeviceFileExists reaches it now.
    EXPECT_FALSE(fromSettings.Connect(500));
    EXPECT_FALSE(fromSettings.DeviceFileExists("\\poi.cfg"));
    store.SetString(SyncToolSettings::kKey, "DeviceFolder", "");
    EXPECT_FALSE(fromSettings.Load());
    // The store is one instance shared by the process, so the value must be removed before other
    // tests use it.
    store.Remove(SyncToolSettings::kKey, "DeviceFolder");
}

TEST(DeviceTransport, NamePatterns)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // The pattern has to cover the whole name, ignoring case: "Poi" doesn't match "Poi.cfg". "*.*"
    // also takes names without a dot, "*" may stand for nothing, and "?" needs exactly one
    // character.
    const Case cases[] = {
        {"*.*", "README", true}, {"*.*", "a.b", true},   {"*.qvf", "Map.QVF", true},   {"*.qvf", "Map.png", false},
        {"?b", "ab", true},      {"?b", "b", false},     {"poi.cfg", "Poi.cfg", true}, {"Poi", "Poi.cfg", false},
        {"*", "", true},         {"a*c", "abbbc", true}, {"a*c", "abbbd", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CeNameMatches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

} // namespace
