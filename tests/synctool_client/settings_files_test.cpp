// account.set and sync.set: round trips, hand-made files of older versions and broken files,
// and the protection of the stored password.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>

#include "synctool/Client/CSyncClass.h"
#include "synctool/Client/SettingsFiles.h"
#include "synctool/PasswordProtection.h"
#include "synctool/ScriptedSyncUi.h"
#include "tests/common/LogCapture.h"

namespace fs = std::filesystem;
using SyncTool::PasswordForm;

namespace {

// A temporary folder plus the paths used below it. key and account are only names at first; the
// files appear when a save or WriteFile creates them.
struct Scratch {
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "sync_settings_XXXXXX").string();
        folder = mkdtemp(pattern.data());
        // The trailing slash lets the tests append relative names directly, as in folder +
        // "sync/sync.set".
        folder += '/';
        key = folder + "config/tarvixsynctool/password.key";
        account = folder + "sync/account.set";
    }
    ~Scratch()
    {
        // The error_code keeps a failed clean-up from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    std::string folder, key, account;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates the missing parent folders first, because opening an ofstream does not. An existing file
// is overwritten completely.
void WriteFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

unsigned Mode(const std::string& path)
{
    struct stat st {};
    // 01000 lies outside the permission bits, so a missing file can never match an expected mode.
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
}

// A little-endian 32-bit length or number, written out by hand.
std::string Le(int32_t v)
{
    // Shifting the unsigned value keeps negative numbers well defined: 4 gives 04 00 00 00 and -1
    // gives four FF bytes, which the broken-length cases use.
    const auto u = static_cast<uint32_t>(v);
    return {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF), static_cast<char>((u >> 16) & 0xFF),
            static_cast<char>(u >> 24)};
}

} // namespace

// Checks the stored bytes as well as the values read back: user length, user, password length,
// password field and device number, where lengths and numbers take four bytes each.
TEST(AccountFile, RoundTripsProtectedWith0600)
{
    struct Case {
        std::string user, password;
        int32_t device;
    };
    // The lengths count bytes, not characters: the third user has four characters but five bytes,
    // and its password eight characters in nine bytes.
    const Case cases[] = {{"anna", "geheim", 1}, {"", "", 0}, {"J\xC3\xB6rg", "p\xC3\xA4sswort", 4}};
    for (const Case& c : cases) {
        Scratch s;
        ASSERT_TRUE(SettingsFiles::SaveAccount(s.account, {c.user, c.password, c.device}, s.key));
        EXPECT_EQ(Mode(s.account), 0600u);
        // 12 is the two lengths and the device number. Stopping here on a shorter file keeps the
        // offsets and subtractions below within range.
        const std::string bytes = ReadFile(s.account);
        // user length, user, then the password field's length.
        ASSERT_GE(bytes.size(), 12 + c.user.size());
        EXPECT_EQ(bytes.substr(0, 4 + c.user.size()), Le(static_cast<int32_t>(c.user.size())) + c.user);
        // For "anna" and "geheim" the file has 56 bytes: the field starts at 8 + 4 = 12 and is 56
        // - 12 - 4 = 40 bytes long, that is 6 + 12 + 6 + 16.
        const std::string field = bytes.substr(8 + c.user.size(), bytes.size() - 12 - c.user.size());
        EXPECT_EQ(bytes.substr(4 + c.user.size(), 4), Le(static_cast<int32_t>(field.size())));
        EXPECT_EQ(bytes.substr(bytes.size() - 4), Le(c.device));
        // An empty password is stored as a field of length zero without the prefix, and therefore
        // counts as Plain when it is read back.
        if (c.password.empty()) {
            EXPECT_EQ(field, "");
        } else {
            // "TXPW1:", 12 nonce bytes, the cipher text as long as the password, 16 tag bytes.
            EXPECT_EQ(field.substr(0, 6), "TXPW1:");
            EXPECT_EQ(field.size(), 6 + 12 + c.password.size() + 16);
            EXPECT_EQ(bytes.find(c.password), std::string::npos);
            EXPECT_EQ(Mode(s.key), 0600u);
            // The first save with a password creates the key file; its size is fixed at 32 bytes.
            EXPECT_EQ(fs::file_size(s.key), 32u);
        }
        // Starts with a value that none of these cases expects, so LoadAccount has to set it.
        PasswordForm form = PasswordForm::Unreadable;
        const SettingsFiles::Account back = SettingsFiles::LoadAccount(s.account, s.key, &form);
        EXPECT_EQ(back.user, c.user);
        EXPECT_EQ(back.password, c.password);
        EXPECT_EQ(back.device, c.device);
        EXPECT_EQ(form, c.password.empty() ? PasswordForm::Plain : PasswordForm::Protected);
    }
}

TEST(AccountFile, ReadsHandMadeFiles)
{
    // A complete file up to the password, with the device number still missing; the first cases
    // append different endings.
    const std::string head = Le(4) + "anna" + Le(6) + "geheim";
    struct Case {
        const char* what;
        std::string bytes;
        std::string user, password;
        int32_t device;
    };
    // Reading stops at the first bad field and keeps what came before. A bad user length loses
    // everything, even a valid password behind it; a bad password length keeps the user but loses
    // the device. Device 4 is accepted, while 5, -1 and a cut-off number become 0. A plain
    // password that is not valid UTF-8 is taken as Latin-1, so the byte E4 becomes C3 A4.
    const Case cases[] = {
        {"user and password only", head, "anna", "geheim", 0},
        {"device 4", head + Le(4), "anna", "geheim", 4},
        {"device 5", head + Le(5), "anna", "geheim", 0},
        {"device -1", head + Le(-1), "anna", "geheim", 0},
        {"two bytes of a device", head + std::string("\x03\x00", 2), "anna", "geheim", 0},
        {"Latin-1 plain password", Le(1) + "u" + Le(4) + "p\xE4ss" + Le(2), "u", "p\xC3\xA4ss", 2},
        {"negative user length", Le(-4) + "anna" + Le(6) + "geheim" + Le(3), "", "", 0},
        {"user past the end", Le(9) + "anna", "", "", 0},
        {"negative password length", Le(4) + "anna" + Le(-1) + Le(3), "anna", "", 0},
        {"password past the end", Le(4) + "anna" + Le(7) + "geheim", "anna", "", 0},
        {"three bytes", std::string("\x04\x00\x00", 3), "", "", 0},
        {"empty file", "", "", "", 0},
    };
    for (const Case& c : cases) {
        Scratch s;
        WriteFile(s.account, c.bytes);
        const SettingsFiles::Account a = SettingsFiles::LoadAccount(s.account, s.key);
        EXPECT_EQ(a.user, c.user) << c.what;
        EXPECT_EQ(a.password, c.password) << c.what;
        EXPECT_EQ(a.device, c.device) << c.what;
        // Only a save may create the key; loading must leave the folder without one.
        EXPECT_FALSE(fs::exists(s.key)) << c.what << ": reading made a key";
    }
    Scratch s;
    // A file that does not exist gives the same empty account as an empty file.
    const SettingsFiles::Account missing = SettingsFiles::LoadAccount(s.account, s.key);
    EXPECT_EQ(missing.user + missing.password, "");
    EXPECT_EQ(missing.device, 0);
}

TEST(AccountFile, PlainPasswordOfAnOlderVersionIsSavedProtectedNextTime)
{
    Scratch s;
    WriteFile(s.account, Le(4) + "anna" + Le(6) + "geheim" + Le(3));
    // Preset to the opposite of the expected result, so a form left unset would be noticed.
    PasswordForm form = PasswordForm::Protected;
    SettingsFiles::Account a = SettingsFiles::LoadAccount(s.account, s.key, &form);
    EXPECT_EQ(form, PasswordForm::Plain);
    ASSERT_EQ(a.password, "geheim");
    // The loaded account goes unchanged into the save, which is the step that turns the plain
    // field into a protected one.
    ASSERT_TRUE(SettingsFiles::SaveAccount(s.account, a, s.key));
    const std::string bytes = ReadFile(s.account);
    EXPECT_EQ(bytes.find("geheim"), std::string::npos);
    // The field starts at 12: four bytes of length, four for "anna" and four for the password
    // length.
    EXPECT_EQ(bytes.substr(12, 6), "TXPW1:");
    // Prefix, nonce, six bytes of cipher text and tag add up to 40.
    EXPECT_EQ(bytes.substr(8, 4), Le(6 + 12 + 6 + 16));
    a = SettingsFiles::LoadAccount(s.account, s.key, &form);
    EXPECT_EQ(form, PasswordForm::Protected);
    EXPECT_EQ(a.password, "geheim");
    EXPECT_EQ(a.device, 3);
}

TEST(AccountFile, ProtectedFieldThatDoesNotDecryptReadsEmpty)
{
    Scratch s;
    ASSERT_TRUE(SettingsFiles::SaveAccount(s.account, {"anna", "geheim", 2}, s.key));
    // The damaged variants are made from this one valid file, so each differs from it only where
    // the case says.
    const std::string good = ReadFile(s.account);
    // Field from offset 12: "TXPW1:" (12..17), nonce (18..29), cipher (30..35), tag (36..51).
    struct Case {
        const char* what;
        std::string bytes;
        bool otherKey;
    };
    std::string cipherFlip = good, tagFlip = good, nonceFlip = good, prefixOnly = good;
    // One changed bit in any of the three parts is enough to make the field unreadable.
    cipherFlip[31] = static_cast<char>(cipherFlip[31] ^ 1);
    tagFlip[50] = static_cast<char>(tagFlip[50] ^ 0x80);
    nonceFlip[18] = static_cast<char>(nonceFlip[18] ^ 1);
    // Ten bytes with the right prefix leave only four behind it, too few for the 28 that nonce and
    // tag need.
    prefixOnly = Le(4) + "anna" + Le(10) + "TXPW1:abcd" + Le(2);
    const Case cases[] = {
        {"cipher byte changed", cipherFlip, false},
        {"tag byte changed", tagFlip, false},
        {"nonce byte changed", nonceFlip, false},
        {"shorter than nonce and tag", prefixOnly, false},
        {"another key", good, true},
    };
    for (const Case& c : cases) {
        WriteFile(s.account, c.bytes);
        const std::string key = c.otherKey ? s.folder + "other.key" : s.key;
        // The other key has the right length of 32 bytes, so it is the decryption that has to fail
        // and not the size check.
        if (c.otherKey)
            WriteFile(key, std::string(32, 'k'));
        PasswordForm form = PasswordForm::Plain;
        const SettingsFiles::Account a = SettingsFiles::LoadAccount(s.account, key, &form);
        EXPECT_EQ(a.password, "") << c.what;
        EXPECT_EQ(form, PasswordForm::Unreadable) << c.what;
        // User and device sit outside the protected field and must survive a password that cannot
        // be read.
        EXPECT_EQ(a.user, "anna") << c.what;
        EXPECT_EQ(a.device, 2) << c.what;
    }
    // No key file at all: empty, and none is made.
    WriteFile(s.account, good);
    fs::remove(s.key);
    EXPECT_EQ(SettingsFiles::LoadAccount(s.account, s.key).password, "");
    EXPECT_FALSE(fs::exists(s.key));
}

TEST(AccountFile, KeepsTheFirst1024Characters)
{
    // One character of one, two and three bytes.
    for (const std::string& unit : {std::string("x"), std::string("\xC3\xA4"), std::string("\xE2\x82\xAC")}) {
        Scratch s;
        std::string text;
        // 1030 is six more than the limit, so each text has to be shortened.
        for (int i = 0; i < 1030; ++i)
            text += unit;
        ASSERT_TRUE(SettingsFiles::SaveAccount(s.account, {text, text, 0}, s.key));
        const SettingsFiles::Account a = SettingsFiles::LoadAccount(s.account, s.key);
        // The limit counts characters: with the three-byte character 3072 bytes remain, with "x"
        // only 1024. No character is cut in the middle.
        EXPECT_EQ(a.user.size(), 1024 * unit.size());
        EXPECT_EQ(a.password.size(), 1024 * unit.size());
        EXPECT_EQ(a.password, text.substr(0, 1024 * unit.size()));
        // The stored length is still in bytes, for example 2048 for the two-byte character.
        EXPECT_EQ(ReadFile(s.account).substr(0, 4), Le(static_cast<int32_t>(1024 * unit.size())));
    }
    // The literal is split because the c is a hex digit and would otherwise become part of the
    // escape before it. Three characters take four bytes here.
    EXPECT_EQ(SettingsFiles::FirstCharacters("ab\xC3\xA4"
                                             "c",
                                             3),
              "ab\xC3\xA4");
    // Bytes that are not valid UTF-8 count as one character each, so the function also works on
    // Latin-1 text.
    EXPECT_EQ(SettingsFiles::FirstCharacters("\xE4\xE4\xE4", 2), "\xE4\xE4");
    EXPECT_EQ(SettingsFiles::FirstCharacters("ab", 5), "ab");
}

TEST(AccountFile, KeyFileRules)
{
    // A key file others may read is narrowed to 0600 and used.
    {
        Scratch s;
        ASSERT_TRUE(SettingsFiles::SaveAccount(s.account, {"anna", "geheim", 0}, s.key));
        // Widens the mode by hand; the load below must both decrypt with this key and restore
        // 0600.
        ASSERT_EQ(chmod(s.key.c_str(), 0644), 0);
        EXPECT_EQ(SettingsFiles::LoadAccount(s.account, s.key).password, "geheim");
        EXPECT_EQ(Mode(s.key), 0600u);
    }
    // A key file of 31 or 33 bytes, a folder in its place, or no folder to make it in: the
    // password is not saved (never in clear), the rest is.
    struct Case {
        // prepare spoils the key path before the first save, so no usable key ever exists in these
        // cases.
        const char* what;
        std::function<void(const Scratch&)> prepare;
    };
    // A key of the wrong length is not replaced by a new one. In the last case a file sits where
    // the key's folder belongs, so the folder cannot be created.
    const Case cases[] = {
        {"31-byte key", [](const Scratch& s) { WriteFile(s.key, std::string(31, 'k')); }},
        {"33-byte key", [](const Scratch& s) { WriteFile(s.key, std::string(33, 'k')); }},
        {"folder as key", [](const Scratch& s) { fs::create_directories(s.key); }},
        {"file as config folder", [](const Scratch& s) { WriteFile(s.folder + "config/tarvixsynctool", "x"); }},
    };
    for (const Case& c : cases) {
        Scratch s;
        c.prepare(s);
        // Has to exist before the save, since the warning is logged during it.
        LogCapture log;
        ASSERT_TRUE(SettingsFiles::SaveAccount(s.account, {"anna", "geheim", 3}, s.key)) << c.what;
        // The password length is zero, and user and device are stored as usual. The save itself
        // still returns true, so the log is where the loss shows.
        EXPECT_EQ(ReadFile(s.account), Le(4) + "anna" + Le(0) + Le(3)) << c.what;
        EXPECT_TRUE(log.Contains("Warning: the password cannot be protected (key file " + s.key + "), not saved"))
            << c.what;
    }
}

TEST(AccountFile, TwoSavesShareOneKeyAndDifferInTheirNonce)
{
    Scratch s;
    ASSERT_TRUE(SettingsFiles::SaveAccount(s.account, {"a", "geheim", 0}, s.key));
    const std::string first = ReadFile(s.account);
    const std::string key = ReadFile(s.key);
    ASSERT_TRUE(SettingsFiles::SaveAccount(s.account, {"a", "geheim", 0}, s.key));
    const std::string second = ReadFile(s.account);
    // The second save must reuse the key file; a new key would make passwords saved earlier
    // unreadable.
    EXPECT_EQ(ReadFile(s.key), key);
    EXPECT_EQ(first.size(), second.size());
    // With a one-byte user the field starts at 4 + 1 + 4 = 9 and its prefix ends at 14, so the
    // nonce fills bytes 15 to 26. A repeated nonce under the same key would break the encryption.
    EXPECT_NE(first.substr(15, 12), second.substr(15, 12));
    EXPECT_EQ(SettingsFiles::LoadAccount(s.account, s.key).password, "geheim");
}

// ---- sync.set ---------------------------------------------------------------------------------

namespace {

// Only the program folder is set; the client finds sync/sync.set below it.
CSyncClass::Config ConfigIn(const Scratch& s)
{
    CSyncClass::Config c;
    c.programFolder = s.folder;
    return c;
}

// One entry as written: value, the eight time words, then the five strings.
std::string EntryBytes(int32_t value, const std::string& words, const std::string& marker, const std::string& folder,
                       const std::string& name, const std::string& host, const std::string& category)
{
    // words goes in without a length, so it must be exactly 16 bytes unless a test wants a broken
    // entry. The strings each get a four-byte length.
    return Le(value) + words + Le(static_cast<int32_t>(marker.size())) + marker +
           Le(static_cast<int32_t>(folder.size())) + folder + Le(static_cast<int32_t>(name.size())) + name +
           Le(static_cast<int32_t>(host.size())) + host + Le(static_cast<int32_t>(category.size())) + category;
}

} // namespace

TEST(SelectionFile, WritesTheFieldsInOrderAndReadsThemBack)
{
    Scratch s;
    {
        CSyncClass client(ConfigIn(s));
        // The service user and the empty alternative user open the file; the password given here
        // does not appear in the expected bytes.
        client.Login("max", "pw", "");
        PoiTableTime t;
        // Each time field gets a different value, so two swapped fields would show up in the
        // bytes. The written order is the order of these assignments.
        t.day = 1;
        t.dayOfWeek = 2;
        t.hour = 3;
        t.millisecond = 4;
        t.minute = 5;
        t.month = 6;
        t.second = 7;
        t.year = 0x07D6;
        // A new entry starts with a zero time; the second call sets it.
        client.AddOrUpdateTable("/p/", "Blitzer", "h", "Verkehr", 9, "\xFF", nullptr);
        // Empty strings and -1 leave the existing values alone: the entry keeps value 9, its
        // marker, the host "h" and the category, and only the time changes.
        client.AddOrUpdateTable("/p/", "Blitzer", "", "", -1, "", &t);
        // For a new entry the same arguments give the defaults: value 0, marker "0", a zero time
        // and an empty host and category.
        client.AddOrUpdateTable("/q/", "Caf\xC3\xA9", "", "", -1, "", nullptr);
        ASSERT_TRUE(client.SaveSelection());
    }
    // The length is given because the text contains zero bytes. The year 0x07D6 is stored low byte
    // first, as D6 07, and reads back as 2006.
    const std::string words1("\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00\x07\x00\xD6\x07", 16);
    const std::string expected = Le(3) + "max" + Le(0) + Le(2) +
                                 EntryBytes(9, words1, "\xFF", "/p/", "Blitzer", "h", "Verkehr") +
                                 EntryBytes(0, std::string(16, '\0'), "0", "/q/", "Caf\xC3\xA9", "", "");
    EXPECT_EQ(ReadFile(s.folder + "sync/sync.set"), expected);

    CSyncClass back(ConfigIn(s));
    back.LoadSelection();
    EXPECT_EQ(back.ServiceUser(), "max");
    EXPECT_EQ(back.AltUser(), "");
    ASSERT_EQ(back.Count(), 2);
    const PoiTableEntry& e = back.Selection()[0];
    EXPECT_EQ(e.m_value, 9);
    // The marker comes back as the same single byte, although FF is not valid UTF-8; it is not
    // converted the way a Latin-1 name is.
    EXPECT_EQ(e.m_marker, "\xFF");
    EXPECT_EQ(e.m_folder, "/p/");
    EXPECT_EQ(e.m_name, "Blitzer");
    EXPECT_EQ(e.m_host, "h");
    EXPECT_EQ(e.m_category, "Verkehr");
    EXPECT_EQ(e.m_time.day, 1);
    EXPECT_EQ(e.m_time.dayOfWeek, 2);
    EXPECT_EQ(e.m_time.hour, 3);
    EXPECT_EQ(e.m_time.millisecond, 4);
    EXPECT_EQ(e.m_time.minute, 5);
    EXPECT_EQ(e.m_time.month, 6);
    EXPECT_EQ(e.m_time.second, 7);
    EXPECT_EQ(e.m_time.year, 2006);
    EXPECT_EQ(back.Selection()[1].m_name, "Caf\xC3\xA9");
    EXPECT_EQ(back.FindTable("Caf\xC3\xA9"), 1);
}

TEST(SelectionFile, BrokenFilesEndTheReading)
{
    const std::string zero(16, '\0');
    // Two well-formed entries, so a broken second one can show that the first is kept.
    const std::string one = EntryBytes(1, zero, "0", "/p/", "A", "h", "c");
    const std::string two = EntryBytes(2, zero, "0", "/p/", "B", "h", "c");
    const std::string users = Le(1) + "u" + Le(1) + "v";
    struct Case {
        const char* what;
        std::string bytes;
        std::string user, alt;
        std::vector<std::string> names;
    };
    // An entry counts only when it is complete: cutting the last byte of the second one drops that
    // entry and keeps the first. The count is just an upper limit, so even 0x7FFFFFFF ends where
    // the data ends, and a negative one gives no entries. A negative user length also loses the
    // alternative user behind it.
    const Case cases[] = {
        {"whole", users + Le(2) + one + two, "u", "v", {"A", "B"}},
        {"Latin-1 name of an older file",
         users + Le(1) + EntryBytes(1, zero, "0", "/p/", "Caf\xE9", "h", "c"),
         "u",
         "v",
         {"Caf\xC3\xA9"}},
        {"negative count", users + Le(-1) + one, "u", "v", {}},
        {"count past the entries", users + Le(3) + one + two, "u", "v", {"A", "B"}},
        {"huge count", users + Le(0x7FFFFFFF) + one, "u", "v", {"A"}},
        {"negative length in the second entry",
         users + Le(2) + one + Le(2) + zero + Le(1) + "0" + Le(-3) + "/p/",
         "u",
         "v",
         {"A"}},
        {"length past the end in the second entry",
         users + Le(2) + one + two.substr(0, two.size() - 1),
         "u",
         "v",
         {"A"}},
        {"time words cut", users + Le(1) + Le(1) + zero.substr(0, 7), "u", "v", {}},
        {"negative user length", Le(-1) + "u" + Le(1) + "v" + Le(1) + one, "", "", {}},
        {"alternative user past the end", Le(1) + "u" + Le(5) + "v", "u", "", {}},
        {"empty file", "", "", "", {}},
    };
    for (const Case& c : cases) {
        Scratch s;
        WriteFile(s.folder + "sync/sync.set", c.bytes);
        CSyncClass client(ConfigIn(s));
        // The client already has a user and an entry, so the checks show that loading replaces the
        // old state, even when the file is empty.
        client.Login("before", "pw", "");
        client.AddOrUpdateTable("/x/", "Old", "h", "c", -1, "", nullptr);
        client.LoadSelection();
        EXPECT_EQ(client.ServiceUser(), c.user) << c.what;
        EXPECT_EQ(client.AltUser(), c.alt) << c.what;
        std::vector<std::string> names;
        for (int i = 0; i < client.Count(); ++i)
            names.push_back(client.Selection()[static_cast<size_t>(i)].m_name);
        EXPECT_EQ(names, c.names) << c.what;
    }
}

TEST(SelectionFile, MissingFileChangesNothingAndUnwritableFileIsReported)
{
    Scratch s;
    CSyncClass client(ConfigIn(s));
    client.Login("max", "pw", "");
    client.AddOrUpdateTable("/p/", "A", "h", "c", -1, "", nullptr);
    // Unlike an empty file, which clears user and list, a missing file leaves the client as it
    // was.
    client.LoadSelection();
    EXPECT_EQ(client.ServiceUser(), "max");
    EXPECT_EQ(client.Count(), 1);

    // The sync folder is taken by a file: nothing can be written there.
    WriteFile(s.folder + "sync", "not a folder");
    SyncTool::ScriptedSyncUi ui;
    SyncTool::ScopedSyncUi scoped(ui);
    EXPECT_FALSE(client.SaveSelection());
    // Exactly one message is expected, made of the full path and the system's error text.
    EXPECT_EQ(ui.Texts("message"), std::vector<std::string>{s.folder + "sync/sync.set: Not a directory"});
    // The failed save must not touch the file that blocks the folder.
    EXPECT_EQ(ReadFile(s.folder + "sync"), "not a folder");
}
