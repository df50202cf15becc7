/*
 * Follows an event mail from the settings to a small SMTP server on the local machine: the message
 * is built from host and user name, sent, and the outcome logged. Each test gets its own settings
 * store and a freshly opened logger from the fixture. Where a mail is delivered, the server must
 * exist first because its port goes into the settings, and Wait() comes before its recorded
 * commands and data are read. Failures must end in a false result and a log line. The last test
 * takes the whole way from a failed assertion.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Platform/Platform.h"
#include "Platform/SettingsStore.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/EventMail.h"
#include "VyCommon/MrString.h"
#include "VyCommon/XLogger.h"
#include "tests/common/SmtpListener.h"

namespace fs = std::filesystem;

namespace {

class EventMailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time from sharing, or deleting,
        // each other's folder.
        m_dir = fs::path(::testing::TempDir()) / ("vycore_mail_" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        m_store.emplace((m_dir / "settings.ini").string());
        XLogger::Instance()->Reset();
        XLogger::Instance()->SetMasks(0x10000082, 0x10000000);
        XLogger::Instance()->Open(nullptr, nullptr);
    }
    void TearDown() override
    {
        XLogger::Instance()->Reset();
        fs::remove_all(m_dir);
    }
    void Configure(int port)
    {
        // Changes the store in memory; a test that needs the values in the file has to call Save()
        // itself.
        m_store->SetString(kEventMailSettingsKey, "MailDomain", "example.org");
        m_store->SetString(kEventMailSettingsKey, "SmtpServer", "smtp://127.0.0.1:" + std::to_string(port));
        m_store->SetDword(kEventMailSettingsKey, "SmtpTimeout", 10);
    }
    fs::path m_dir;
    // Optional because the store needs its file path, which is known only once SetUp has run.
    std::optional<SettingsStore> m_store;
};

TEST_F(EventMailTest, MessageIsBuiltFromHostAndUser)
{
    const EventMailMessage m = BuildEventMailMessage(MrString("Run finished"), "example.org");
    EXPECT_EQ(m.from, Platform::HostName());
    // Only the recipient gets the mail domain here; the sender is the bare host name.
    EXPECT_EQ(m.to, Platform::UserName() + "@example.org");
    EXPECT_EQ(m.subject, "Run finished");
    EXPECT_EQ(m.body, "This is an automated message generated from an Application running at " + Platform::HostName());
}

TEST_F(EventMailTest, DeliveredToTheServer)
{
    TinySmtpServer server;
    ASSERT_NE(server.Port(), 0);
    Configure(server.Port());
    ::testing::internal::CaptureStdout();
    const bool sent = SendEventMail(MrString(u"Assertion failed in 'Stra\u00DFe' line 3"), *m_store);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The server's records are complete only after this, so it also comes before the ASSERT that
    // may leave the test.
    server.Wait();
    ASSERT_TRUE(sent) << out;
    const std::string host = Platform::HostName();
    const std::string user = Platform::UserName();
    bool mailFrom = false;
    bool rcptTo = false;
    for (const std::string& c : server.commands) {
        // The envelope sender carries the domain, while the From header checked below holds the
        // host name alone.
        mailFrom |= c == "MAIL FROM:<" + host + "@example.org>";
        rcptTo |= c == "RCPT TO:<" + user + "@example.org>";
    }
    EXPECT_TRUE(mailFrom);
    EXPECT_TRUE(rcptTo);
    EXPECT_NE(server.data.find("\r\nFrom: " + host + "\r\n"), std::string::npos) << server.data;
    EXPECT_NE(server.data.find("\r\nTo: " + user + "@example.org\r\n"), std::string::npos);
    // The sharp s must arrive as the two UTF-8 bytes C3 9F. The literal is split after them
    // because the following "e" would otherwise be read as part of the hexadecimal escape.
    EXPECT_NE(server.data.find("\r\nSubject: Assertion failed in 'Stra\xC3\x9F"
                               "e' line 3\r\n"),
              std::string::npos);
    // The empty line ends the headers, so this also shows that the text stands at the very start
    // of the body.
    EXPECT_NE(server.data.find("\r\n\r\nThis is an automated message generated from an Application running at " + host +
                               "\r\n"),
              std::string::npos);
    EXPECT_EQ(out, "Event mail sent to " + user + "@example.org\n");
}

TEST_F(EventMailTest, NothingSentWithoutSettings)
{
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(SendEventMail(MrString("x"), *m_store));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Event mail not sent: no mail domain or mail server configured"), std::string::npos);
    // A domain alone is not enough: without a mail server the result is still false.
    m_store->SetString(kEventMailSettingsKey, "MailDomain", "example.org");
    EXPECT_FALSE(SendEventMail(MrString("x"), *m_store));
}

TEST_F(EventMailTest, RefusalIsLoggedAndContained)
{
    TinySmtpServer server(true);
    Configure(server.Port());
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(SendEventMail(MrString("event"), *m_store));
    const std::string out = ::testing::internal::GetCapturedStdout();
    server.Wait();
    EXPECT_NE(out.find("ERROR: Event mail not sent: "), std::string::npos) << out;
    // The refusal must come before any message content is passed on.
    EXPECT_TRUE(server.data.empty());
}

TEST_F(EventMailTest, UnreachableServerIsContained)
{
    // A port nobody listens on: bind one, then close it.
    int port = 0;
    {
        TinySmtpServer probe;
        port = probe.Port();
    }
    Configure(port);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(SendEventMail(MrString("event"), *m_store));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("ERROR: Event mail not sent: "), std::string::npos);
}

TEST_F(EventMailTest, PasswordFromEnvironmentIsNeverLogged)
{
    TinySmtpServer server(false, true);
    Configure(server.Port());
    // Only the user name is stored in the settings; the password is taken from the environment
    // variable set next.
    m_store->SetString(kEventMailSettingsKey, "SmtpUser", "mailer");
    setenv("QVF_SMTP_PASSWORD", "s3cr3t-pw", 1);
    // Opens more mask bits than the fixture does, so that a password in a message normally
    // filtered out would be seen too.
    XLogger::Instance()->SetMasks(0x1FFFFFFF, 0x10000000);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const bool sent = SendEventMail(MrString("with auth"), *m_store);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Removed before the checks, so later tests in this process do not inherit it.
    unsetenv("QVF_SMTP_PASSWORD");
    server.Wait();
    EXPECT_TRUE(sent) << out;
    bool auth = false;
    for (const std::string& c : server.commands)
        auth |= c.rfind("AUTH PLAIN", 0) == 0;
    EXPECT_TRUE(auth);
    EXPECT_EQ(out.find("s3cr3t-pw"), std::string::npos);
    EXPECT_EQ(err.find("s3cr3t-pw"), std::string::npos);
}

TEST_F(EventMailTest, AssertionSendsMailWhenSwitchedOn)
{
    TinySmtpServer server;
    Configure(server.Port());
    // The assertion handler is given no store. It reads the global one, so the settings must be on
    // disk before that store is pointed at the file.
    ASSERT_TRUE(m_store->Save());
    SettingsStore& global = SettingsStore::Instance();
    const std::string oldPath = global.FilePath();
    global.SetFilePath(m_store->FilePath());
    SetSendEmailOnEvent(true);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    AssertionFailed("Configuration\\ClusterDbConfig", 84);
    ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The switch and the global path are put back before the checks, so later assertions in this
    // process send no mail to this server.
    SetSendEmailOnEvent(false);
    global.SetFilePath(oldPath);
    server.Wait();
    EXPECT_EQ(err, "Assertion failed in 'Configuration\\ClusterDbConfig' line 84\n");
    EXPECT_NE(server.data.find("Subject: Assertion failed in 'Configuration\\ClusterDbConfig' line 84\r\n"),
              std::string::npos)
        << server.data;
}

} // namespace
