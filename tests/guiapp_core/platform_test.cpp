/*
 * Tests the platform layer below the application: registry-like key texts, settings kept through
 * ConfigSystem, the timer list, command line splitting, removable drives and the life of the
 * global GDS object. Fixtures derived from TempFolderTest work on its folder m_dir and its
 * settings store m_store. Most timer tests create TimerCtrl with false and call Timeout
 * themselves, so they count ticks and do not wait for them. The tracer's store, the module folder
 * and the refused key are static settings that outlast a test, which is why the fixtures put them
 * back in TearDown.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Platform/Platform.h"
#include "Platform/SettingsStore.h"
#include "QVFCreatorApp/Platform/ConfigSystem.h"
#include "QVFCreatorApp/Platform/OSRegistry.h"
#include "QVFCreatorApp/Platform/PlatformInfo.h"
#include "QVFCreatorApp/Platform/SkinInterface.h"
#include "QVFCreatorApp/Platform/TimerCtrl.h"
#include "VyCommon/GDSAccess.h"
#include "VyCommon/Tracer.h"
#include "tests/guiapp_core/GuiTestSupport.h"

using namespace gui;
using guitest::ReadWhole;
using guitest::WriteWhole;
namespace fs = std::filesystem;

namespace {

const MrString kApp(u"QVFCreatorApp");

// ---- key texts --------------------------------------------------------------------------------

struct KeyCase {
    // Either a group name, which is placed under the application's own key, or a root name, a
    // comma and a path that is taken as it stands. Further parts after a comma do not change the
    // result.
    const char* text;
    OSRegistry::Root root;
    const char* subKey;
    // Current user keys are stored under the plain subkey. The other two roots in the table put
    // their long name in front, so equal subkeys of different roots stay apart in one store.
    const char* storeKey;
};

class KeyTextParsing : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTextParsing, RootAndSubkey)
{
    const KeyCase& c = GetParam();
    const OSRegistry::Key k = OSRegistry::ParseKeyName(MrString(c.text), kApp);
    EXPECT_EQ(k.root, c.root);
    EXPECT_EQ(k.subKey, c.subKey);
    EXPECT_EQ(k.StoreKey(), c.storeKey);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyTextParsing,
    ::testing::Values(KeyCase{"General", OSRegistry::Root::CurrentUser, "Software\\Tolvane\\QVFCreatorApp\\General",
                              "Software\\Tolvane\\QVFCreatorApp\\General"},
                      KeyCase{"ClusterDB,ignored", OSRegistry::Root::CurrentUser,
                              "Software\\Tolvane\\QVFCreatorApp\\ClusterDB",
                              "Software\\Tolvane\\QVFCreatorApp\\ClusterDB"},
                      KeyCase{"HKCU,Software\\Tolvane\\CSV2QVF\\Settings", OSRegistry::Root::CurrentUser,
                              "Software\\Tolvane\\CSV2QVF\\Settings", "Software\\Tolvane\\CSV2QVF\\Settings"},
                      KeyCase{"HKLM,Software\\Vendor,third", OSRegistry::Root::LocalMachine, "Software\\Vendor",
                              "HKEY_LOCAL_MACHINE\\Software\\Vendor"},
                      KeyCase{"HKCR,.qvf", OSRegistry::Root::ClassesRoot, ".qvf", "HKEY_CLASSES_ROOT\\.qvf"},
                      // The root names are exact: lower case is a group name.
                      KeyCase{"hklm,Software\\Vendor", OSRegistry::Root::CurrentUser,
                              "Software\\Tolvane\\QVFCreatorApp\\hklm", "Software\\Tolvane\\QVFCreatorApp\\hklm"}));

// Sends the tracer's output into the test folder so that a test can read back what was traced. The
// module folder and the two tracer values are set before ResetForTest hands over the store, so the
// tracer finds them whenever it reads them.
class TraceFolderTest : public guitest::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        fs::create_directories(m_dir / "output");
        Platform::SetModuleFolderOverride(m_dir.string());
        m_store->SetDword("Software\\Tolvane\\Tracer", "TRACE_LEVEL07", 15);
        m_store->SetDword("Software\\Tolvane\\Tracer", "TRACE_MASK07", 0x0FFFFFFF);
        Tracer::ResetForTest(&*m_store);
    }
    // The tracer holds a pointer to the fixture's store. It is detached first, while the base
    // class still has that store, and the base clean-up comes last.
    void TearDown() override
    {
        Tracer::ResetForTest(nullptr);
        Platform::SetModuleFolderOverride("");
        TempFolderTest::TearDown();
    }
    // Reads the file as it is at the time of the call, so call it after the action whose trace is
    // wanted.
    std::string Traced() const { return ReadWhole(Tracer::CurrentFileName()); }
};

TEST_F(TraceFolderTest, UnusedKeyPartsAreTracedAsWarnings)
{
    OSRegistry::ParseKeyName(MrString("HKLM,Software\\Vendor,third,fourth"), kApp);
    const std::string text = Traced();
    // The whole text goes into the failure message of the first check; the later checks look at
    // the same text and need not print it again.
    EXPECT_NE(text.find("OSRegistry::ParseKeyName: WARNING: Unused parameter third!\n"), std::string::npos) << text;
    EXPECT_NE(text.find("OSRegistry::ParseKeyName: WARNING: Unused parameter fourth!\n"), std::string::npos);
    // The second part is the subkey of HKLM and therefore used; a warning about it would mean that
    // the count of unused parts starts too early.
    EXPECT_EQ(text.find("Unused parameter Software"), std::string::npos);
}

TEST_F(TraceFolderTest, FailedReadsAreTracedWithTheirKey)
{
    ConfigSystem cs(kApp, MrString(u"/opt/app/"), nullptr, &*m_store);
    int32_t v = 0;
    // The Export key was not created in this test's store, so the open itself fails and not the
    // search for the value.
    cs.RetrieveNumericalValue(MrString("Export"), MrString("Action"), v, 3);
    const std::string text = Traced();
    EXPECT_NE(text.find("+ConfigSystem::RetrieveNumericalValue\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ConfigSystem::RetrieveNumericalValue: ERROR: Could not open registry key "
                        "Software\\Tolvane\\QVFCreatorApp\\Export!\n"),
              std::string::npos)
        << text;
    // The line with the minus sign marks leaving the method. It must appear on the failing path
    // too, or entries and exits in the trace would no longer pair up.
    EXPECT_NE(text.find("-ConfigSystem::RetrieveNumericalValue\n"), std::string::npos);
}

// ---- the store behind ConfigSystem ------------------------------------------------------------

class ConfigSystemTest : public guitest::TempFolderTest {
protected:
    // The refused key is static and not part of a ConfigSystem object. Left in place, it would
    // make later tests fail on the same key.
    void TearDown() override
    {
        OSRegistry::SetRefusedKeyForTest("");
        TempFolderTest::TearDown();
    }
};

TEST_F(ConfigSystemTest, NumbersAndTextsRoundTripUnderTheGroupKey)
{
    ConfigSystem cs(kApp, MrString(u"/opt/app/"), nullptr, &*m_store);
    EXPECT_TRUE(cs.SetRegistryInt(MrString("General"), MrString("ExportQVF"), 1));
    EXPECT_TRUE(cs.SetRegistryInt(MrString("ClusterDB"), MrString("FilterRectLeft"), -5));
    EXPECT_TRUE(cs.SetRegistryString(MrString("Export"), MrString("QVF"), MrString(u"/tmp/Stra\u00DFe.qvf")));

    int32_t n = 0;
    EXPECT_TRUE(cs.RetrieveNumericalValue(MrString("General"), MrString("ExportQVF"), n, 7));
    EXPECT_EQ(n, 1);
    // The value was written as FilterRectLeft; the lower case name must find it, so value names
    // are compared without regard to case.
    EXPECT_TRUE(cs.RetrieveNumericalValue(MrString("ClusterDB"), MrString("filterrectleft"), n, 7));
    EXPECT_EQ(n, -5);
    MrString text;
    EXPECT_TRUE(cs.GetRegistryString(MrString("Export"), MrString("QVF"), text, MrString("x")));
    // The literal is split because a hex escape takes in each hex digit that follows: without the
    // break the e would become part of \x9F.
    EXPECT_EQ(text.ToUtf8(), "/tmp/Stra\xC3\x9F"
                             "e.qvf");
    // Where the values live in the store.
    uint32_t raw = 0;
    EXPECT_TRUE(m_store->QueryDword("Software\\Tolvane\\QVFCreatorApp\\ClusterDB", "FilterRectLeft", raw));
    // The store holds unsigned 32-bit numbers, so a negative value is kept as its two's
    // complement: 2^32 - 5 is 0xFFFFFFFB. Reading it back as int32_t gave -5 above.
    EXPECT_EQ(raw, 0xFFFFFFFBu);
}

TEST_F(ConfigSystemTest, MissingKeyValueOrTypeGivesTheDefault)
{
    // Both values exist but have the wrong type for the read that follows: a text where a number
    // is asked for, and a number where a text is asked for.
    m_store->SetString("Software\\Tolvane\\QVFCreatorApp\\General", "ExportQVF", "yes");
    m_store->SetDword("Software\\Tolvane\\QVFCreatorApp\\Export", "FilenameCsv", 4);
    ConfigSystem cs(kApp, MrString(u"/opt/app/"), nullptr, &*m_store);
    struct Case {
        const char* key;
        const char* name;
    };
    // One case each for a missing key, a missing value and a value of the wrong type. The result
    // is false in the three cases, yet v is set to the default, so a caller may ignore the result
    // and still go on with 42.
    for (const Case c : {Case{"Nowhere", "ExportQVF"}, Case{"General", "Missing"}, Case{"General", "ExportQVF"}}) {
        int32_t v = 0;
        EXPECT_FALSE(cs.RetrieveNumericalValue(MrString(c.key), MrString(c.name), v, 42)) << c.key << c.name;
        EXPECT_EQ(v, 42);
    }
    MrString t;
    EXPECT_FALSE(cs.GetRegistryString(MrString("Export"), MrString("FilenameCsv"), t, MrString("dflt")));
    EXPECT_EQ(t.ToUtf8(), "dflt");
    // A text that is present but empty counts as not set: the read returns false and gives the
    // default.
    m_store->SetString("Software\\Tolvane\\QVFCreatorApp\\Export", "Empty", "");
    EXPECT_FALSE(cs.GetRegistryString(MrString("Export"), MrString("Empty"), t, MrString("d2")));
    EXPECT_EQ(t.ToUtf8(), "d2");
    // An empty key text leaves the value alone.
    int32_t untouched = 9;
    EXPECT_FALSE(cs.RetrieveNumericalValue(MrString(""), MrString("ExportQVF"), untouched, 1));
    EXPECT_EQ(untouched, 9);
}

TEST_F(ConfigSystemTest, RefusedFullAccessOpenFailsEveryOperation)
{
    // The values are put into the store directly, past OSRegistry, so the refusal cannot get in
    // the way of preparing them.
    m_store->SetDword("Software\\Tolvane\\QVFCreatorApp\\General", "ExportQVF", 0);
    m_store->SetString("Software\\Tolvane\\QVFCreatorApp\\General", "ClusterDBFileName", "old");
    // Given in lower case while ConfigSystem opens the key as General in mixed case, so the
    // refusal has to match without regard to case.
    OSRegistry::SetRefusedKeyForTest("software\\tolvane\\qvfcreatorapp\\general");
    ConfigSystem cs(kApp, MrString(u"/opt/app/"), nullptr, &*m_store);
    int32_t v = 0;
    EXPECT_FALSE(cs.RetrieveNumericalValue(MrString("General"), MrString("ExportQVF"), v, 1));
    // A refused read behaves like a missing value: v becomes the default 1 and not the stored 0.
    EXPECT_EQ(v, 1);
    EXPECT_FALSE(cs.SetRegistryInt(MrString("General"), MrString("ExportQVF"), 5));
    EXPECT_FALSE(cs.SetRegistryString(MrString("General"), MrString("ClusterDBFileName"), MrString("new")));
    MrString t;
    EXPECT_FALSE(cs.GetRegistryString(MrString("General"), MrString("ClusterDBFileName"), t, MrString("d")));
    EXPECT_EQ(t.ToUtf8(), "d");
    // The store keeps what it had; other keys still work.
    EXPECT_EQ(m_store->GetDword("Software\\Tolvane\\QVFCreatorApp\\General", "ExportQVF", 99), 0u);
    // Read from the store itself, since a read through ConfigSystem would be refused and could not
    // show whether the old text survived.
    EXPECT_EQ(m_store->GetString("Software\\Tolvane\\QVFCreatorApp\\General", "ClusterDBFileName", ""), "old");
    EXPECT_TRUE(cs.SetRegistryInt(MrString("Export"), MrString("Action"), 2));
}

TEST_F(ConfigSystemTest, StringsAreLimitedTo2048BytesOfUtf16)
{
    ConfigSystem cs(kApp, MrString(u"/opt/app/"), nullptr, &*m_store);
    // 1023 characters + terminator = 2048 bytes: accepted; one more is refused.
    EXPECT_TRUE(
        cs.SetRegistryString(MrString("Export"), MrString("Directory"), MrString(std::string(1023, 'a').c_str())));
    // 1024 characters and the terminator make 1025 units of two bytes, which is 2050 bytes and
    // over the limit.
    EXPECT_FALSE(
        cs.SetRegistryString(MrString("Export"), MrString("Directory"), MrString(std::string(1024, 'b').c_str())));
    // The refused text must not be cut to fit or stored in part: the value of the earlier,
    // accepted write is still there.
    EXPECT_EQ(m_store->GetString("Software\\Tolvane\\QVFCreatorApp\\Export", "Directory", ""), std::string(1023, 'a'));
}

TEST_F(ConfigSystemTest, TheStoreFileIsWrittenByTheTenSecondFlush)
{
    const fs::path file = m_dir / "settings.ini";
    // Without a thread of its own the timer list moves on when the test calls Timeout, so the ten
    // seconds pass in forty calls.
    TimerCtrl timers(false);
    ConfigSystem cs(kApp, MrString(u"/opt/app/"), &timers, &*m_store);
    EXPECT_FALSE(cs.IsFlushPending());
    ASSERT_TRUE(cs.SetRegistryInt(MrString("General"), MrString("CreateClusterDB"), 1));
    EXPECT_TRUE(cs.IsFlushPending());
    // A pending flush shows as an entry in the timer list. The first callback added gets slot 1,
    // and -1 stands for not listed.
    EXPECT_EQ(timers.FindSlot(&cs), 1);
    EXPECT_EQ(cs.m_timerId, 0u);                                                   // served by the common tick
    ASSERT_TRUE(cs.SetRegistryInt(MrString("General"), MrString("ExportQVF"), 1)); // no second timer
    // The writes have reached the store in memory by now; the file follows with the flush.
    EXPECT_FALSE(fs::exists(file));
    // 10000 ms are 40 common ticks of 250 ms.
    for (int i = 0; i < 39; ++i)
        timers.Timeout(TimerCtrl::kCommonTickId);
    // After 39 ticks 9750 ms have passed, one tick short of the period.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(cs.IsFlushPending());
    timers.Timeout(TimerCtrl::kCommonTickId);
    EXPECT_FALSE(cs.IsFlushPending());
    // The flush is a one-shot timer: it leaves the list when it fires, and the next write has to
    // add it again.
    EXPECT_EQ(timers.FindSlot(&cs), -1);
    const std::string text = ReadWhole(file);
    EXPECT_NE(text.find("[Software\\Tolvane\\QVFCreatorApp\\General]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("CreateClusterDB=dword:1\n"), std::string::npos);
    EXPECT_NE(text.find("ExportQVF=dword:1\n"), std::string::npos);
    // The next write starts the next flush.
    ASSERT_TRUE(cs.SetRegistryString(MrString("Export"), MrString("QVF"), MrString("a.qvf")));
    EXPECT_TRUE(cs.IsFlushPending());
}

// A ConfigSystem may go away while its flush is still waiting. Its destructor has to write the
// file and take the object off the timer list. The 41 ticks at the end are one more than the 40 a
// flush waits for, so an entry left behind would come due and call into a destroyed object.
TEST_F(ConfigSystemTest, DestructionRemovesThePendingTimerAndFlushes)
{
    const fs::path file = m_dir / "settings.ini";
    TimerCtrl timers(false);
    {
        // Created after the timer list and destroyed before it, so the list is still there when
        // the destructor removes the entry.
        ConfigSystem cs(kApp, MrString(u"/opt/app/"), &timers, &*m_store);
        cs.SetRegistryInt(MrString("Export"), MrString("ExportPOI"), 1);
        EXPECT_EQ(timers.FindSlot(&cs), 1);
    }
    EXPECT_NE(ReadWhole(file).find("ExportPOI=dword:1"), std::string::npos);
    // The slot is free again: nothing fires on a dead object.
    for (int i = 0; i < 41; ++i)
        timers.Timeout(TimerCtrl::kCommonTickId);
}

TEST_F(ConfigSystemTest, ExportFileNamesBesideTheProgram)
{
    ConfigSystem cs(kApp, MrString(u"/opt/app/"), nullptr, &*m_store);
    // The three names are made of the folder and the application name given to the constructor and
    // differ in their ending.
    EXPECT_EQ(cs.GetExportFileName(), "/opt/app/QVFCreatorApp.reg");
    EXPECT_EQ(cs.GetBackupFileName(), "/opt/app/QVFCreatorApp_bak.reg");
    EXPECT_EQ(cs.GetOriginalFileName(), "/opt/app/QVFCreatorApp_orig.reg");
}

// ---- timers -----------------------------------------------------------------------------------

class CountingCallback : public TimerCallback {
public:
    CountingCallback(uint32_t period, bool periodic) : TimerCallback(period, periodic) {}
    // Runs on the timer thread when TimerCtrl was created with true. The count changes under the
    // lock, so a waiting test cannot miss the change between testing its condition and going to
    // sleep.
    void Fire() override
    {
        std::lock_guard<std::mutex> lock(m);
        ++fired;
        cv.notify_all();
    }
    // Takes the same mutex as Fire. It must not be called by a thread that already holds m,
    // because std::mutex is not recursive; the waiting test reads the field directly for that
    // reason.
    int Fired()
    {
        std::lock_guard<std::mutex> lock(m);
        return fired;
    }
    // Public so that a test can lock it and wait on cv itself.
    std::mutex m;
    std::condition_variable cv;
    int fired = 0;
};

TEST(TimerCtrlTest, ShortPeriodsGetATimerOfTheirOwn)
{
    TimerCtrl timers(false);
    // The two periods lie on either side of the 250 ms tick: 1000 ms can be served by counting
    // ticks, while 100 ms is shorter than one tick and needs its own timer.
    CountingCallback slow(1000, false), fast(100, false);
    ASSERT_TRUE(timers.AddTimer(&slow));
    ASSERT_TRUE(timers.AddTimer(&fast));
    EXPECT_FALSE(timers.AddTimer(&fast)); // listed already
    EXPECT_EQ(timers.FindSlot(&slow), 1);
    EXPECT_EQ(timers.FindSlot(&fast), 2);
    // The id of an own timer is 10000 plus the slot, so slot 2 gives 10002. An id of 0, as slow
    // has below, means that the common tick serves the callback.
    EXPECT_EQ(fast.m_timerId, 10002u);
    EXPECT_TRUE(timers.GetOSTimer().HasTimer(10002));
    EXPECT_EQ(timers.GetOSTimer().GetPeriod(10002), 100u);
    EXPECT_EQ(slow.m_timerId, 0u);
    EXPECT_FALSE(timers.GetOSTimer().HasTimer(10001));

    timers.Timeout(10002);
    EXPECT_EQ(fast.Fired(), 1);
    EXPECT_FALSE(timers.GetOSTimer().HasTimer(10002)); // one-shot: killed and off the list
    EXPECT_EQ(timers.FindSlot(&fast), -1);
    // A tick that was already under way can arrive after its timer was removed; its id must then
    // find no callback.
    timers.Timeout(10002); // unmatched now
    EXPECT_EQ(fast.Fired(), 1);

    // 1000 ms on the common tick: the fourth tick fires it.
    for (int tick = 1; tick <= 3; ++tick) {
        timers.Timeout(TimerCtrl::kCommonTickId);
        EXPECT_EQ(slow.Fired(), 0) << tick;
    }
    timers.Timeout(TimerCtrl::kCommonTickId);
    EXPECT_EQ(slow.Fired(), 1);
    // Eight more ticks are two further periods of 1000 ms, enough to show that a one-shot callback
    // does not start again.
    for (int tick = 0; tick < 8; ++tick)
        timers.Timeout(TimerCtrl::kCommonTickId);
    EXPECT_EQ(slow.Fired(), 1);
}

TEST(TimerCtrlTest, PeriodicCallbacksRestartAndFreeSlotsAreReused)
{
    TimerCtrl timers(false);
    // 500 ms are exactly two ticks. 300 ms fall between two ticks: the first comes at 250 ms and
    // is too early, so the second serves it. 50 ms need an own timer.
    CountingCallback a(500, true), b(300, false), c(50, true);
    timers.AddTimer(&a);
    timers.AddTimer(&b);
    for (int i = 0; i < 6; ++i)
        timers.Timeout(TimerCtrl::kCommonTickId);
    EXPECT_EQ(a.Fired(), 3); // ticks 2, 4 and 6
    EXPECT_EQ(b.Fired(), 1); // tick 2, then off the list
    EXPECT_TRUE(timers.AddTimer(&c));
    // A free slot is filled before the list grows. Since the timer id follows from the slot, c now
    // answers to 10002.
    EXPECT_EQ(timers.FindSlot(&c), 2); // b's slot
    timers.Timeout(10002);
    timers.Timeout(10002);
    EXPECT_EQ(c.Fired(), 2);
    // A periodic callback stays listed until it is removed, and the removal has to end its own
    // timer as well.
    EXPECT_TRUE(timers.RemoveTimer(&c));
    EXPECT_FALSE(timers.GetOSTimer().HasTimer(10002));
    // Removing a callback that is not listed does no harm and returns false.
    EXPECT_FALSE(timers.RemoveTimer(&c));
    timers.Timeout(5); // impossible id: nothing happens
    EXPECT_EQ(a.Fired(), 3);
}

// The one timer test that runs in real time. The 20 ms callback takes the path of an own timer and
// the 250 ms one the path of the common tick.
TEST(TimerCtrlTest, TheTimerThreadDeliversTicks)
{
    TimerCtrl timers(true);
    CountingCallback fast(20, false), slow(250, false);
    timers.AddTimer(&fast);
    timers.AddTimer(&slow);
    for (CountingCallback* cb : {&fast, &slow}) {
        std::unique_lock<std::mutex> lock(cb->m);
        // The predicate is tested before the first wait, so a callback that fired earlier is not
        // missed. The 20 seconds are an upper limit for a slow machine; normally the wait ends
        // with the first notification.
        EXPECT_TRUE(cb->cv.wait_for(lock, std::chrono::seconds(20), [&] { return cb->fired > 0; }));
    }
    EXPECT_EQ(timers.FindSlot(&fast), -1);
    EXPECT_EQ(timers.FindSlot(&slow), -1);
}

// ---- command line, platform information, GDS --------------------------------------------------

TEST(CommandLineTest, ArgumentPart)
{
    struct Case {
        const char* line;
        const char* args;
    };
    // The program name ends at the first blank or, if it is quoted, at the closing quote. Exactly
    // one blank after it is dropped, so two blanks leave " a". Quotes that belong to the arguments
    // are kept.
    for (const Case c :
         {Case{"", ""}, Case{"QVFCreatorApp", ""},
          Case{"QVFCreatorApp in.csv out.qvf log.txt", "in.csv out.qvf log.txt"}, Case{"QVFCreatorApp  a", " a"},
          Case{"\"/opt/My Apps/QVFCreatorApp\" in.csv out.qvf", "in.csv out.qvf"},
          Case{"\"/opt/My Apps/QVFCreatorApp\"", ""},
          Case{"\"/opt/My Apps/QVFCreatorApp\" \"a b.csv\"", "\"a b.csv\""}}) {
        EXPECT_EQ(propal::ExtractArguments(c.line).ToLatin1(), c.args) << c.line;
    }
    // The file system's names are UTF-8: the arguments keep every letter.
    for (const char* args : {"Blitzer\xC3\x96sterreich.csv out.qvf log.txt",
                             "\xD0\x91\xD0\xBB\xD0\xB8\xD1\x86.csv \xE2\x82\xAC.qvf l.txt"})
        EXPECT_EQ(propal::ExtractArguments(std::string("QVFCreatorApp ") + args).ToUtf8(), args);
    EXPECT_EQ(propal::GetCommLine().ToLatin1(), ""); // this test program runs without arguments
    // How the program is named depends on how it was started: by its full path, or by a relative
    // path that at least contains its name.
    EXPECT_EQ(propal::ProcessCommandLine().rfind(Platform::ModulePath(), 0) == 0 ||
                  propal::ProcessCommandLine().find("test_guiapp_core") != std::string::npos,
              true);
}

TEST(PlatformInfoTest, DesktopIdentity)
{
    EXPECT_EQ(PlatformInfo::GetUniqueID().ToLatin1(), "DESKTOP");
    EXPECT_EQ(SkinDeviceInvestigator::InvestigateDevice(), 5u);
    const std::string dir = GetModuleDirectory().ToUtf8();
    // A fatal check, because back() on an empty string is undefined.
    ASSERT_FALSE(dir.empty());
    // The folder ends in a slash, so a file name can be appended directly.
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(dir, Platform::ModuleFolder());
}

class DriveListTest : public guitest::TempFolderTest {};

// Builds a small copy of the sysfs block folder and of the mount table, so that the result does
// not depend on the drives of the machine. A drive is taken if its block device is marked
// removable, and a partition has to be traced back to the disk it lies on.
TEST_F(DriveListTest, OnlyFileSystemsOfRemovableDevices)
{
    const fs::path sys = m_dir / "block";
    fs::create_directories(sys / "sda");
    fs::create_directories(sys / "sdb" / "sdb1");
    // A card used without partitions: the device itself is mounted, so its own removable mark
    // counts.
    fs::create_directories(sys / "mmcblk0");
    WriteWhole(sys / "sda" / "removable", "0\n");
    WriteWhole(sys / "sdb" / "removable", "1\n");
    // The partition has no removable mark of its own; the 1 stands in the folder of its disk sdb.
    WriteWhole(sys / "sdb" / "sdb1" / "partition", "1\n");
    WriteWhole(sys / "mmcblk0" / "removable", "1\n");
    // sysfs links every partition into the block folder too.
    fs::create_directory_symlink(sys / "sdb" / "sdb1", sys / "sdb1");
    const fs::path stick = m_dir / "media" / "USB STICK";
    fs::create_directories(stick);
    // The mount table writes a blank in a path as the octal escape \040, which has to be turned
    // back before the path can be used. sda1 is left out because its disk is not removable, and
    // proc because no block device is behind it.
    const std::string mounts = "/dev/sda1 / ext4 rw 0 0\n"
                               "proc /proc proc rw 0 0\n"
                               "/dev/sdb1 " +
                               (m_dir / "media").string() +
                               "/USB\\040STICK vfat rw 0 0\n"
                               "/dev/mmcblk0 " +
                               (m_dir / "card").string() + " vfat rw 0 0\n";
    WriteWhole(m_dir / "mounts", mounts);
    std::vector<DriveRecord> drives;
    GetRemovableDrives(drives, (m_dir / "mounts").string(), sys.string());
    // The drives come in the order of the mount table. The fatal check guards the two indexes
    // below.
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].GetEntryPath().ToUtf8(), stick.string() + "/");
    // The volume name is the last part of the mount path, after the escape was resolved.
    EXPECT_EQ(drives[0].m_volumeName.ToUtf8(), "USB STICK");
    EXPECT_EQ(drives[0].m_kind, 2);
    EXPECT_GT(drives[0].m_totalBytes, 0u); // the folder exists: its file system's size
    EXPECT_EQ(drives[1].GetEntryPath().ToUtf8(), (m_dir / "card").string() + "/");
    EXPECT_EQ(drives[1].m_totalBytes, 0u); // not mounted here: no sizes
    // The comparison also overlooks upper and lower case and a separator at the end.
    EXPECT_TRUE(SamePathIgnoringSeparators("E:\\Data\\", "e:/data"));
    // One path being the beginning of the other is not enough.
    EXPECT_FALSE(SamePathIgnoringSeparators("E:\\Data1", "E:\\Data"));
}

class GDSTest : public guitest::TempFolderTest {};

TEST_F(GDSTest, StartupMakesThePlatformContextReachable)
{
    // Needs a process in which no GDS object is alive, so a test that left one behind would show
    // up here.
    EXPECT_EQ(GDSAccess(), nullptr);
    {
        GDS gds;
        EXPECT_EQ(GDS::Instance(), &gds);
        ASSERT_TRUE(gds.Startup());
        SkinInterface* skin = GetSkinInterface();
        ASSERT_NE(skin, nullptr);
        EXPECT_EQ(skin, gds.GetSkinInterface());
        EXPECT_EQ(skin->GetModuleDirectory().ToUtf8(), Platform::ModuleFolder());
        EXPECT_EQ(skin->GetDeviceKind(), 5u);
        EXPECT_EQ(skin->GetCreatingThreadId(), Platform::CurrentThreadId());
        // Name, store and timer setting go into the ConfigSystem when it is made, on the first
        // call of GetConfigSystem, so they have to be set before that call.
        skin->SetApplicationName(MrString(SkinInterface::kApplicationName));
        skin->SetSettingsStore(&*m_store);
        skin->SetUseTimers(false);
        ConfigSystem* cs = skin->GetConfigSystem();
        ASSERT_NE(cs, nullptr);
        EXPECT_EQ(skin->GetConfigSystem(), cs); // made once
        EXPECT_TRUE(cs->SetRegistryInt(MrString("General"), MrString("ExportQVF"), 1));
        EXPECT_EQ(m_store->GetDword("Software\\Tolvane\\QVFCreatorApp\\General", "ExportQVF", 0), 1u);
        // Shutdown already cuts the access through GDSAccess while the object still exists;
        // leaving the block then destroys it and clears Instance.
        gds.Shutdown();
        EXPECT_EQ(GDSAccess(), nullptr);
        // Shutdown flushed the store file.
        EXPECT_NE(ReadWhole(m_dir / "settings.ini").find("ExportQVF=dword:1"), std::string::npos);
    }
    EXPECT_EQ(GDS::Instance(), nullptr);
}

} // namespace
