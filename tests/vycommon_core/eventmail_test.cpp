#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <optional>
#include <cstring>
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

namespace fs = std::filesystem;

namespace {

// A one-connection SMTP listener on 127.0.0.1 that records what the client says.
class TinySmtpServer {
public:
    explicit TinySmtpServer(bool rejectRecipient = false, bool offerAuth = false)
        : m_rejectRecipient(rejectRecipient), m_offerAuth(offerAuth)
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        const int one = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_listen, 1) != 0)
            return;
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~TinySmtpServer()
    {
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        if (m_thread.joinable())
            m_thread.join();
    }
    int Port() const { return m_port; }
    void Wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    std::vector<std::string> commands; // command lines, in order
    std::string data;                  // the message as sent after DATA

private:
    void Serve()
    {
        const int c = accept(m_listen, nullptr, nullptr);
        if (c < 0)
            return;
        timeval tv{10, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        Send(c, "220 tiny ESMTP\r\n");
        std::string buffer;
        bool inData = false;
        bool awaitingCredentials = false;
        for (;;) {
            char chunk[4096];
            const ssize_t n = recv(c, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            buffer.append(chunk, static_cast<size_t>(n));
            bool quit = false;
            for (;;) {
                if (inData) {
                    const size_t end = buffer.find("\r\n.\r\n");
                    if (end == std::string::npos)
                        break;
                    data = buffer.substr(0, end + 2);
                    buffer.erase(0, end + 5);
                    inData = false;
                    Send(c, "250 queued\r\n");
                    continue;
                }
                const size_t eol = buffer.find("\r\n");
                if (eol == std::string::npos)
                    break;
                const std::string line = buffer.substr(0, eol);
                buffer.erase(0, eol + 2);
                commands.push_back(line);
                const std::string verb = line.substr(0, 4);
                if (awaitingCredentials) {
                    awaitingCredentials = false;
                    Send(c, "235 ok\r\n");
                } else if (verb == "EHLO")
                    Send(c, m_offerAuth ? "250-tiny\r\n250 AUTH PLAIN\r\n" : "250 tiny\r\n");
                else if (verb == "HELO")
                    Send(c, "250 tiny\r\n");
                else if (verb == "AUTH" && line == "AUTH PLAIN") {
                    Send(c, "334 \r\n");
                    awaitingCredentials = true;
                } else if (verb == "AUTH")
                    Send(c, "235 ok\r\n");
                else if (verb == "MAIL")
                    Send(c, "250 ok\r\n");
                else if (verb == "RCPT")
                    Send(c, m_rejectRecipient ? "550 no such user\r\n" : "250 ok\r\n");
                else if (verb == "DATA") {
                    Send(c, "354 go ahead\r\n");
                    inData = true;
                } else if (verb == "QUIT") {
                    Send(c, "221 bye\r\n");
                    quit = true;
                    break;
                } else
                    Send(c, "250 ok\r\n");
            }
            if (quit)
                break;
        }
        close(c);
    }
    static void Send(int c, const char* text) { (void)send(c, text, strlen(text), MSG_NOSIGNAL); }

    int m_listen = -1;
    int m_port = 0;
    bool m_rejectRecipient;
    bool m_offerAuth;
    std::thread m_thread;
};

class EventMailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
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
        m_store->SetString(kEventMailSettingsKey, "MailDomain", "example.org");
        m_store->SetString(kEventMailSettingsKey, "SmtpServer", "smtp://127.0.0.1:" + std::to_string(port));
        m_store->SetDword(kEventMailSettingsKey, "SmtpTimeout", 10);
    }
    fs::path m_dir;
    std::optional<SettingsStore> m_store;
};

TEST_F(EventMailTest, MessageIsBuiltFromHostAndUser)
{
    const EventMailMessage m = BuildEventMailMessage(MrString("Run finished"), "example.org");
    EXPECT_EQ(m.from, Platform::HostName());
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
    server.Wait();
    ASSERT_TRUE(sent) << out;
    const std::string host = Platform::HostName();
    const std::string user = Platform::UserName();
    bool mailFrom = false;
    bool rcptTo = false;
    for (const std::string& c : server.commands) {
        mailFrom |= c == "MAIL FROM:<" + host + "@example.org>";
        rcptTo |= c == "RCPT TO:<" + user + "@example.org>";
    }
    EXPECT_TRUE(mailFrom);
    EXPECT_TRUE(rcptTo);
    EXPECT_NE(server.data.find("\r\nFrom: " + host + "\r\n"), std::string::npos) << server.data;
    EXPECT_NE(server.data.find("\r\nTo: " + user + "@example.org\r\n"), std::string::npos);
    EXPECT_NE(server.data.find("\r\nSubject: Assertion failed in 'Stra\xC3\x9F" "e' line 3\r\n"), std::string::npos);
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
    m_store->SetString(kEventMailSettingsKey, "SmtpUser", "mailer");
    setenv("QVF_SMTP_PASSWORD", "s3cr3t-pw", 1);
    XLogger::Instance()->SetMasks(0x1FFFFFFF, 0x10000000);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const bool sent = SendEventMail(MrString("with auth"), *m_store);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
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
    SetSendEmailOnEvent(false);
    global.SetFilePath(oldPath);
    server.Wait();
    EXPECT_EQ(err, "Assertion failed in 'Configuration\\ClusterDbConfig' line 84\n");
    EXPECT_NE(server.data.find("Subject: Assertion failed in 'Configuration\\ClusterDbConfig' line 84\r\n"),
              std::string::npos)
        << server.data;
}

} // namespace
