/*
 * Checks the settings store on real files, then a few platform helpers for paths and names. The
 * fixture gives each test an empty folder; tests write an ini text, read it through a store,
 * change values and save, and a second store on the same path shows what really reached the disk.
 * Changes stay in memory until Save. Much of the checking concerns what a save must not destroy:
 * unreadable lines, files it could not read, links and permissions.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>

#include "Platform/Platform.h"
#include "Platform/SettingsStore.h"
#include "tests/common/FileSizeLimit.h"

namespace fs = std::filesystem;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::path(::testing::TempDir()) / ("vycore_settings_" + std::to_string(getpid()));
        // Clears what a crashed run with the same process id may have left behind.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_file = (m_dir / "settings.ini").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // Replaces the whole file and closes it on return, so a store created afterwards sees the full
    // text. Binary mode keeps the \r\n endings as given.
    void Write(const std::string& text)
    {
        std::ofstream out(m_file, std::ios::binary);
        out << text;
    }
    fs::path m_dir;
    std::string m_file;
};

TEST_F(SettingsTest, MissingFileMeansDefaults)
{
    SettingsStore s((m_dir / "none.ini").string());
    // An arbitrary start value, which shows that a failed query leaves the output untouched.
    uint32_t v = 77;
    EXPECT_FALSE(s.QueryDword("Software\\Tolvane\\Tracer", "TRACE_LEVEL07", v));
    EXPECT_EQ(v, 77u);
    EXPECT_EQ(s.GetDword("Software\\Tolvane\\Tracer", "TRACE_LEVEL07", 10), 10u);
    EXPECT_EQ(s.GetString("k", "n", "dflt"), "dflt");
    EXPECT_FALSE(s.KeyExists("Software\\Tolvane\\Tracer"));
}

// The type says which of dword and text counts. None stands for a missing value as well as for one
// that cannot be parsed.
struct ValueCase {
    const char* key;
    const char* name;
    SettingsStore::ValueType type;
    uint32_t dword;
    const char* text;
};

class SettingsValues : public SettingsTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(SettingsValues, ParsedCaseInsensitively)
{
    // Two numbers are out of range on purpose: -5 is negative, and 99999999999 exceeds the 32-bit
    // maximum of 4294967295. The Name line has a second '=', which belongs to the value, and the
    // last key ends its lines with \r\n.
    Write("; tracer settings\n"
          "[Software\\Tolvane\\Tracer]\n"
          "TRACE_LEVEL07=dword:15\n"
          "TRACE_MASK07 = dword:0x80\n"
          "TRACE_LIMIT07=dword:-5\n"
          "TRACE_LEVEL01=dword:99999999999\n"
          "Name=sz:Stra\xDF"
          "e = 1\n"
          "Broken line\n"
          "\n"
          "[Other]\r\n"
          "X=dword:1\r\n");
    SettingsStore s(m_file);
    const ValueCase c = GetParam();
    EXPECT_EQ(s.QueryType(c.key, c.name), c.type);
    uint32_t v = 0;
    std::string t;
    // A query for one type must fail on a value of the other; nothing is converted between numbers
    // and strings.
    EXPECT_EQ(s.QueryDword(c.key, c.name, v), c.type == SettingsStore::ValueType::Dword);
    EXPECT_EQ(s.QueryString(c.key, c.name, t), c.type == SettingsStore::ValueType::String);
    if (c.type == SettingsStore::ValueType::Dword) {
        EXPECT_EQ(v, c.dword);
    }
    if (c.type == SettingsStore::ValueType::String) {
        EXPECT_EQ(t, c.text);
    }
}

// Key and value names match without regard to case, and '/' counts as '\\' in keys. The last row
// asks for a name that exists only under another key.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsValues,
    ::testing::Values(ValueCase{"Software\\Tolvane\\Tracer", "TRACE_LEVEL07", SettingsStore::ValueType::Dword, 15, ""},
                      ValueCase{"software\\tolvane\\TRACER", "trace_level07", SettingsStore::ValueType::Dword, 15, ""},
                      ValueCase{"Software/Tolvane/Tracer", "TRACE_MASK07", SettingsStore::ValueType::Dword, 0x80, ""},
                      ValueCase{"Software\\Tolvane\\Tracer", "TRACE_LIMIT07", SettingsStore::ValueType::None, 0, ""},
                      ValueCase{"Software\\Tolvane\\Tracer", "TRACE_LEVEL01", SettingsStore::ValueType::None, 0, ""},
                      ValueCase{"Software\\Tolvane\\Tracer", "name", SettingsStore::ValueType::String, 0,
                                "Stra\xDF"
                                "e = 1"},
                      ValueCase{"Other", "X", SettingsStore::ValueType::Dword, 1, ""},
                      ValueCase{"Other", "TRACE_LEVEL07", SettingsStore::ValueType::None, 0, ""}));

TEST_F(SettingsTest, SaveAndReload)
{
    // The folder "sub" does not exist yet; Save has to create it.
    SettingsStore s((m_dir / "sub" / "s.ini").string());
    s.SetDword("Software\\Tolvane\\Tracer", "TRACE_LEVEL07", 12);
    // Written as it stands, the line break would start a new line and plant a second value in the
    // file. It is saved as a space instead.
    s.SetString("Software\\Tolvane\\QVFCreator\\EventMail", "MailDomain", "example.org\nInjected=dword:1");
    ASSERT_TRUE(s.Save());
    SettingsStore again((m_dir / "sub" / "s.ini").string());
    EXPECT_EQ(again.GetDword("SOFTWARE\\TOLVANE\\TRACER", "trace_level07", 0), 12u);
    EXPECT_EQ(again.GetString("Software\\Tolvane\\QVFCreator\\EventMail", "MailDomain", ""),
              "example.org Injected=dword:1");
    EXPECT_EQ(again.QueryType("Software\\Tolvane\\QVFCreator\\EventMail", "Injected"), SettingsStore::ValueType::None);
    EXPECT_TRUE(again.Remove("Software\\Tolvane\\Tracer", "TRACE_LEVEL07"));
    EXPECT_FALSE(again.Remove("Software\\Tolvane\\Tracer", "TRACE_LEVEL07"));
    // Remove changed only the memory of this store, so rereading the file brings back the 12.
    again.Reload();
    EXPECT_EQ(again.GetDword("Software\\Tolvane\\Tracer", "TRACE_LEVEL07", 0), 12u);
}

// What the store cannot read is the person's, not the store's: a save keeps the comments, the
// lines that give no value and the values of no readable type, each under the key it stood in,
// so that a run after the save still refuses the value instead of using its default.
TEST_F(SettingsTest, SaveKeepsCommentsAndLinesItCannotRead)
{
    // Mixes readable values with a line before the first key, comments, a line without '=' and a
    // dword that is not a number.
    Write("; settings of the compiler\n"
          "Stray=dword:1\n"
          "[Software\\Tolvane\\QVFCreator]\n"
          "# postal codes on\n"
          "PostalCodes=dword:yes\n"
          "Level=dword:3\n"
          "no value here\n"
          "; next key\n"
          "[Other]\n"
          "Name=sz:x\n");
    SettingsStore s(m_file);
    s.SetDword("Software\\Tolvane\\QVFCreator", "Level", 4);
    s.SetString("New", "Text", "y");
    ASSERT_TRUE(s.Save());

    std::ifstream in(m_file, std::ios::binary);
    // Keys come out in name order with their readable and unreadable values first, followed by the
    // other lines in their old order. "; next key" stays with the key it stood under, although it
    // was written just above [Other].
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "; settings of the compiler\n"
              "Stray=dword:1\n"
              "\n"
              "[New]\n"
              "Text=sz:y\n"
              "\n"
              "[Other]\n"
              "Name=sz:x\n"
              "\n"
              "[Software\\Tolvane\\QVFCreator]\n"
              "Level=dword:4\n"
              "PostalCodes=dword:yes\n"
              "# postal codes on\n"
              "no value here\n"
              "; next key\n"
              "\n");
    SettingsStore again(m_file);
    std::string text;
    EXPECT_TRUE(again.UnreadableValue("Software\\Tolvane\\QVFCreator", "PostalCodes", text));
    // The raw text after '=' is returned, type prefix included, so a caller can quote it in a
    // message.
    EXPECT_EQ(text, "dword:yes");
    EXPECT_EQ(again.GetDword("Software\\Tolvane\\QVFCreator", "Level", 0), 4u);

    // A value set by the program replaces the unreadable line.
    again.SetDword("Software\\Tolvane\\QVFCreator", "PostalCodes", 1);
    ASSERT_TRUE(again.Save());
    SettingsStore third(m_file);
    EXPECT_FALSE(third.UnreadableValue("Software\\Tolvane\\QVFCreator", "PostalCodes", text));
    EXPECT_EQ(third.GetDword("Software\\Tolvane\\QVFCreator", "PostalCodes", 0), 1u);
}

// A file that is there but cannot be read is not a missing file: the store says why, and a save
// does not replace it with the few values set since.
TEST_F(SettingsTest, AFileThatCannotBeReadIsNotSavedOver)
{
    EXPECT_EQ(SettingsStore((m_dir / "none.ini").string()).ReadError(), "");
    Write("[Kept]\nValue=dword:7\n");
    EXPECT_EQ(SettingsStore(m_file).ReadError(), "");
    SettingsStore folder(m_dir.string());
    EXPECT_EQ(folder.ReadError(), "is a folder");
    folder.SetDword("Kept", "Value", 8);
    // Saving is refused even though a value was set, because the store does not know what it would
    // overwrite.
    EXPECT_FALSE(folder.Save());
    EXPECT_TRUE(fs::is_directory(m_dir));
    EXPECT_EQ(SettingsStore(m_file).GetDword("Kept", "Value", 0), 7u);
}

// A save that cannot be written whole (here the process may write no more than 4 KiB to a file,
// as on a full disk) leaves the file as it was and nothing beside it; a save through a link
// replaces the file the link names, with its permissions.
TEST_F(SettingsTest, SaveReplacesTheFileWholeOrNotAtAll)
{
    const std::string before = "[Kept]\nValue=dword:7\n";
    Write(before);
    fs::permissions(m_file, fs::perms::owner_read | fs::perms::owner_write);
    // The store is opened through this link, so a save that simply renamed a new file over the
    // given path would replace the link itself.
    const fs::path link = m_dir / "link.ini";
    fs::create_symlink(m_file, link);
    // Lists the names in the folder; comparing the sets before and after reveals a temporary file
    // left behind.
    auto folder = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir))
            names.insert(e.path().filename().string());
        return names;
    };
    const std::set<std::string> files = folder();

    SettingsStore s(link.string());
    // 64 KiB is far above the 4096 bytes allowed below, so the write is sure to fail part of the
    // way.
    s.SetString("Big", "Text", std::string(64 * 1024, 'x'));
    {
        // Held in a block of its own so that the limit object is gone before the file is read and
        // saved again.
        const FileSizeLimit limit(4096);
        EXPECT_FALSE(s.Save());
    }
    std::ifstream in(m_file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    EXPECT_EQ(folder(), files);

    // The same store is used again, so a failed save must leave it able to save later.
    s.SetString("Big", "Text", "small");
    ASSERT_TRUE(s.Save());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(SettingsStore(m_file).GetString("Big", "Text", ""), "small");
    EXPECT_EQ(SettingsStore(m_file).GetDword("Kept", "Value", 0), 7u);
    // Masking with perms::all compares the nine read, write and execute bits; the result must
    // still be owner read and write.
    EXPECT_EQ(fs::status(m_file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(folder(), files);
}

TEST_F(SettingsTest, DefaultPathFromEnvironment)
{
    const char* old = getenv("QVF_SETTINGS_FILE");
    // Copied at once, because the text getenv points to may change or vanish with the setenv
    // below. Afterwards old serves only to tell whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("QVF_SETTINGS_FILE", m_file.c_str(), 1);
    EXPECT_EQ(SettingsStore::DefaultPath(), m_file);
    unsetenv("QVF_SETTINGS_FILE");
    const std::string def = SettingsStore::DefaultPath();
    // The folder in front depends on the user's environment, so only the end of the path is fixed.
    EXPECT_NE(def.find("qvfcreator/settings.ini"), std::string::npos);
    if (old)
        setenv("QVF_SETTINGS_FILE", saved.c_str(), 1);
}

struct PathCase {
    const char* in;
    const char* out;
};

class NativePathTable : public ::testing::TestWithParam<PathCase> {};

TEST_P(NativePathTable, BackslashesBecomeSlashes)
{
    EXPECT_EQ(Platform::NativePath(GetParam().in), GetParam().out);
}

// The doubled backslash that starts a share name must stay two slashes and not shrink to one.
INSTANTIATE_TEST_SUITE_P(Table, NativePathTable,
                         ::testing::Values(PathCase{"output\\trace.log", "output/trace.log"},
                                           PathCase{"\\\\server\\share\\tmc", "//server/share/tmc"},
                                           PathCase{"plain/unix/path", "plain/unix/path"}, PathCase{"", ""}));

TEST(PlatformLayer, ModuleFolderAndNames)
{
    const std::string folder = Platform::ModuleFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // rfind limited to position 0 tests for a prefix: the module path has to begin with its
    // folder.
    EXPECT_EQ(Platform::ModulePath().rfind(folder, 0), 0u);
    Platform::SetModuleFolderOverride("/tmp/x");
    // The override was given without a closing slash and gets one, so callers can append a name
    // either way.
    EXPECT_EQ(Platform::ModuleFolder(), "/tmp/x/");
    // The override holds for the whole process, so it is undone here before other tests ask for
    // the folder.
    Platform::SetModuleFolderOverride("");
    EXPECT_EQ(Platform::ModuleFolder(), folder);
    EXPECT_FALSE(Platform::HostName().empty());
    EXPECT_NE(Platform::CurrentThreadId(), 0u);
}

} // namespace
