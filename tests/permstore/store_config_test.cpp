// The store configuration file, and opening failures.
#include "permstore_fixture.h"

#include "DatabaseInterface/PermStorImpl/Db2Objects/Db2Store.h"
#include "Platform/SettingsStore.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"
#include "pg_test_server.h"
#include "tests/common/RequireServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

struct ConfigCase {
    const char* name;
    const char* text;
    Db2StoreAddress::BackEnd backEnd; // None: refused
    const char* expect;               // SQLite path, a PostgreSQL parameter "key=value", or a word of the error
};

const ConfigCase kCases[] = {
    {"sqlite-absolute", "1\n0:sqlite:/data/border.db\n", Db2StoreAddress::BackEnd::Sqlite, "/data/border.db"},
    {"sqlite-relative", "1\n0:sqlite:border.db\n", Db2StoreAddress::BackEnd::Sqlite, "/etc/qvf/border.db"},
    {"crlf-and-blank-lines", "1\r\n\r\n0:sqlite:b.db\r\n", Db2StoreAddress::BackEnd::Sqlite, "/etc/qvf/b.db"},
    {"host-port", "1\n0:dbhost:6100\n", Db2StoreAddress::BackEnd::PostgreSql, "port=6100"},
    {"host-port-db", "1\n0:dbhost:5432/borderdb\n", Db2StoreAddress::BackEnd::PostgreSql, "dbname=borderdb"},
    {"uri", "1\n0:postgresql://dbhost/borderdb\n", Db2StoreAddress::BackEnd::PostgreSql,
     "dbname=postgresql://dbhost/borderdb"},
    {"second-server-ignored", "2\n1:other:1\n0:sqlite:/x.db\n", Db2StoreAddress::BackEnd::Sqlite, "/x.db"},
    {"uri-with-password", "1\n0:postgresql://u:secret@dbhost/borderdb\n", Db2StoreAddress::BackEnd::None, "password"},
    {"keyword-password", "1\n0:postgresql://dbhost/borderdb?password=secret\n", Db2StoreAddress::BackEnd::None,
     "password"},
    {"db-part-with-password", "1\n0:dbhost:5432/dbname=borderdb password=secret\n", Db2StoreAddress::BackEnd::None,
     "connection string"},
    {"db-part-naming-another-host", "1\n0:dbhost:5432/dbname=borderdb host=elsewhere\n", Db2StoreAddress::BackEnd::None,
     "connection string"},
    {"db-part-uri", "1\n0:dbhost:5432/postgresql://u:secret@elsewhere/borderdb\n", Db2StoreAddress::BackEnd::None,
     "connection string"},
    // Unreadable addresses: the reason does not repeat what it quotes of the address.
    {"uri-unreadable-host", "1\n0:postgresql://u:secret@[::1/borderdb\n", Db2StoreAddress::BackEnd::None,
     "line 2: unreadable server address: end of string"},
    {"uri-bad-escape-in-password", "1\n0:postgresql://u:secret%zz@dbhost/borderdb\n", Db2StoreAddress::BackEnd::None,
     "line 2: unreadable server address: invalid percent-encoded token"},
    {"uri-parameter-without-value", "1\n0:postgresql://dbhost/borderdb?passwordsecret\n",
     Db2StoreAddress::BackEnd::None, "line 2: unreadable server address: missing key/value separator"},
    {"empty", "", Db2StoreAddress::BackEnd::None, "empty"},
    {"no-count", "0:sqlite:/x.db\n", Db2StoreAddress::BackEnd::None, "line 1"},
    {"no-server-0", "1\n1:sqlite:/x.db\n", Db2StoreAddress::BackEnd::None, "server 0"},
    {"server-0-twice", "1\n0:sqlite:/x.db\n0:sqlite:/y.db\n", Db2StoreAddress::BackEnd::None, "line 3"},
    {"bad-address", "1\n0:justahost\n", Db2StoreAddress::BackEnd::None, "line 2"},
    {"bad-line", "1\nnonsense\n", Db2StoreAddress::BackEnd::None, "line 2"},
    {"sqlite-no-file", "1\n0:sqlite:\n", Db2StoreAddress::BackEnd::None, "line 2"},
};

} // namespace

TEST(PermStoreConfig, FormsOfTheConfigurationFile)
{
    for (const ConfigCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Db2StoreAddress address;
        std::string error;
        bool ok = Db2ParseStoreConfigText(c.text, "/etc/qvf", &address, &error);
        if (c.backEnd == Db2StoreAddress::BackEnd::None) {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.expect), std::string::npos) << error;
            EXPECT_EQ(error.find("secret"), std::string::npos) << "the error shows the password";
            continue;
        }
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(address.m_backEnd, c.backEnd);
        if (c.backEnd == Db2StoreAddress::BackEnd::Sqlite) {
            EXPECT_EQ(address.m_sqlitePath, c.expect);
        } else {
            bool found = false;
            for (const auto& [k, v] : address.m_pgParams)
                found = found || k + "=" + v == c.expect;
            EXPECT_TRUE(found) << c.expect;
        }
    }
}

TEST(PermStoreConfig, OpenFailureLeavesAgentsWithoutAStore)
{
    struct Case {
        const char* name;
        std::string config; // empty: no file at all
    };
    char templ[] = "/tmp/pst-cfg-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    std::string dir = templ;
    const Case cases[] = {
        {"missing-file", ""},
        {"no-such-folder", "1\n0:sqlite:/nonexistent-folder/x/border.db\n"},
        {"server-down", "1\n0:postgresql:///none?host=" + dir + "&port=1&connect_timeout=2\n"},
        {"password-in-file", "1\n0:postgresql://u:secret@127.0.0.1:1/db\n"},
    };
    TestRanges ranges;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/" + c.name + ".cfg";
        if (!c.config.empty())
            WriteTextFile(path, c.config);
        PSTInitData init;
        init.SetConfigFile(MrString(path.c_str()));
        init.m_idProvider = &ranges;
        std::unique_ptr<PSTControlImpl> control(static_cast<PSTControlImpl*>(PSTControl::Create(init)));
        EXPECT_FALSE(control->Open());
        EXPECT_FALSE(control->GetOpenError().empty());
        EXPECT_EQ(control->GetOpenError().find("secret"), std::string::npos);
        uint64_t n = AssertionFailureCount();
        EXPECT_EQ(control->GetCountryAgent()->GetStreetNameId(276, "A"), PSTCountryAgent::kNoId);
        EXPECT_NE(LastAssertionText().find("PSTCountryAgentImpl' line 59"), std::string::npos) << LastAssertionText();
        EXPECT_EQ(control->GetCountryAgent()->GetAdministrativeClusterId(276, "A"), PSTCountryAgent::kNoId);
        EXPECT_NE(LastAssertionText().find("line 76"), std::string::npos);
        EXPECT_EQ(control->GetBorderAgent()->AddBorderPoint(1, 1, 2, 1, 0, 7, 12, Names({}), Names({}), "s"), nullptr);
        EXPECT_NE(LastAssertionText().find("PSTBorderAgentImpl' line 127"), std::string::npos);
        VyArray<uint32_t> zones;
        zones.Add(7);
        VyArray<PSTBorderPoint*> read;
        control->GetBorderAgent()->GetBorderPoints(zones, read);
        EXPECT_EQ(read.GetSize(), 0);
        control->GetBorderAgent()->UpdateBorderPoint(1, 2, 0, 7, 12, Names({}), Names({}), 0);
        EXPECT_EQ(AssertionFailureCount(), n + 5);
        control->Close(); // closing an unopened store is harmless
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// A server that takes the connection and never answers: the wait is the configuration file's.
TEST(PermStoreConfig, ConnectTimeoutOfTheAddressIsKept)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size), 0);
    const std::string port = std::to_string(ntohs(at.sin_port));
    char templ[] = "/tmp/pst-cfg-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string dir = templ;
    const std::string path = dir + "/silent.cfg";
    WriteTextFile(path, "1\n0:postgresql://127.0.0.1:" + port + "/db?connect_timeout=2\n");
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    EXPECT_EQ(Db2OpenStore(path, &error), nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NE(error.find("timeout"), std::string::npos) << error;
    EXPECT_LT(seconds, 7.0) << "the built-in 10 s replaced the address's connect_timeout";
    close(listener);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(PermStoreConfig, MissingIdProviderIsReported)
{
    char templ[] = "/tmp/pst-cfg-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    std::string dir = templ;
    WriteTextFile(dir + "/s.cfg", "1\n0:sqlite:s.db\n");
    PSTInitData init;
    init.SetConfigFile(MrString((dir + "/s.cfg").c_str()));
    std::unique_ptr<PSTControl> control(PSTControl::Create(init));
    ASSERT_TRUE(control->Open());
    uint64_t n = AssertionFailureCount();
    EXPECT_EQ(control->GetBorderAgent()->AddBorderPoint(1, 1, 2, 1, 0, 7, 12, Names({}), Names({}), "s"), nullptr);
    EXPECT_EQ(AssertionFailureCount(), n + 1);
    EXPECT_NE(LastAssertionText().find("line 128"), std::string::npos);
    // The country agent needs no provider.
    EXPECT_EQ(control->GetCountryAgent()->GetStreetNameId(1, "x"), 0u);
    control.reset(); // deleting without releasing leaves nothing behind (ASan checks)
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

namespace {

class EnvVar {
public:
    explicit EnvVar(const char* name) : m_name(name)
    {
        const char* v = std::getenv(name);
        m_had = v != nullptr;
        m_old = v ? v : "";
    }
    ~EnvVar()
    {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }
    void Set(const char* value) { setenv(m_name, value, 1); }
    void Unset() { unsetenv(m_name); }

private:
    const char* m_name;
    bool m_had;
    std::string m_old;
};

class LineCollector : public XLoggerListener {
public:
    LineCollector()
    {
        XLogger::Instance()->Reset();
        XLogger::Instance()->SetMasks(0x1FFFFFFF, 0x10000000);
        XLogger::Instance()->Open(this, nullptr);
    }
    ~LineCollector() override { XLogger::Instance()->Reset(); }
    void OnLogLine(const char* text) override
    {
        m_text += text;
        m_text += "\n";
    }
    std::string m_text;
};

} // namespace

TEST(PermStoreConfig, PostgreSqlByLoopbackPortWithCredentialsFromEnvironmentOrSettings)
{
    std::string why;
    PgTestServer* server = PgTestServer::Get(&why);
    QVF_REQUIRE(server != nullptr, "a PostgreSQL test server: " << why);
    char templ[] = "/tmp/pst-cfg-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    std::string dir = templ;
    WriteTextFile(dir + "/pg.cfg", server->ConfigForLoopback(server->CreateDatabase()));
    EnvVar user("PGUSER");
    EnvVar password("PGPASSWORD");
    EnvVar passFile("PGPASSFILE");
    user.Set(PgTestServer::User());
    password.Unset();
    passFile.Set((dir + "/no-pgpass").c_str());
    std::string oldSettings = SettingsStore::Instance().FilePath();
    SettingsStore::Instance().SetFilePath(dir + "/settings.ini");
    const char* key = "Software\\Tolvane\\QVFCreator\\PermanentDB";

    TestRanges ranges;
    auto open = [&](uint32_t expectId) {
        PSTInitData init;
        init.SetConfigFile(MrString((dir + "/pg.cfg").c_str()));
        init.m_idProvider = &ranges;
        std::unique_ptr<PSTControlImpl> control(static_cast<PSTControlImpl*>(PSTControl::Create(init)));
        bool ok = control->Open();
        EXPECT_EQ(control->GetOpenError().find(PgTestServer::Password()), std::string::npos);
        if (ok) {
            EXPECT_EQ(control->GetBackEndName(), "postgresql");
            EXPECT_EQ(control->GetCountryAgent()->GetAdministrativeClusterId(276, "x"), expectId);
        }
        return ok;
    };
    {
        LineCollector log;
        EXPECT_FALSE(open(0)) << "no password given: the server must refuse";
        SettingsStore::Instance().SetString(key, "Password", "wrong-password");
        EXPECT_FALSE(open(0));
        EXPECT_EQ(log.m_text.find("wrong-password"), std::string::npos) << log.m_text;
        EXPECT_NE(log.m_text.find("Permanent DB:"), std::string::npos);
        SettingsStore::Instance().Remove(key, "Password");
    }
    password.Set(PgTestServer::Password());
    EXPECT_TRUE(open(1000));
    password.Unset();
    SettingsStore::Instance().SetString(key, "Password", PgTestServer::Password());
    {
        LineCollector log;
        EXPECT_TRUE(open(1000));
        EXPECT_EQ(log.m_text.find(PgTestServer::Password()), std::string::npos);
    }
    SettingsStore::Instance().Remove(key, "Password");
    SettingsStore::Instance().SetFilePath(oldSettings);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
