/*
 * Checks the event mails of the GUI compiler against a small SMTP listener on the local machine.
 * Configure writes the mail settings, including the listener's port, to the private store that the
 * skin reads. A test then sends through SendEventMail or raises an assertion, and waits for the
 * listener before it looks at the recorded commands and message data. Sender and recipient are put
 * together from the computer name, the user name and the mail domain.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Platform/Platform.h"
#include "QVFCreatorApp/Platform/SkinInterface.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"
#include "tests/common/LogCapture.h"
#include "tests/common/RequireServer.h"
#include "tests/common/SmtpListener.h"
#include "tests/guiapp_core/GuiTestSupport.h"

using namespace gui;

namespace {

class GuiEventMailTest : public guitest::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ASSERT_TRUE(m_gds.Startup());
        m_skin = GetSkinInterface();
        m_skin->SetSettingsStore(&*m_store);
        m_skin->SetUseTimers(false);
    }
    void TearDown() override
    {
        // The switch is global. Left on, it would make assertions in later tests try to send mail.
        SetSendEmailOnEvent(false);
        m_gds.Shutdown();
        TempFolderTest::TearDown();
    }
    // The port is a parameter because it is known only once the listener of the test is running.
    void Configure(int port)
    {
        m_store->SetString(kGuiEventMailKey, "MailDomain", "corp.example");
        m_store->SetString(kGuiEventMailKey, "UserName", "jdoe");
        m_store->SetString(kGuiEventMailKey, "ComputerName", "BUILD-PC-7");
        m_store->SetString(kGuiEventMailKey, "SmtpServer", "smtp://127.0.0.1:" + std::to_string(port));
        m_store->SetDword(kGuiEventMailKey, "SmtpTimeout", 10);
    }
    // Compares whole commands, so an address with anything before or after it does not match.
    bool Has(const TinySmtpServer& s, const std::string& command) const
    {
        for (const std::string& c : s.commands)
            if (c == command)
                return true;
        return false;
    }
    GDS m_gds;
    SkinInterface* m_skin = nullptr;
};

TEST_F(GuiEventMailTest, EventTextReachesTheListener)
{
    TinySmtpServer server;
    QVF_REQUIRE(server.Port() != 0, "a loopback SMTP listener");
    Configure(server.Port());
    LogCapture log;
    EXPECT_TRUE(m_skin->SendEventMail(MrString("QVF Creator finished")));
    // The listener's records are read only after the wait, when its side of the exchange has
    // ended.
    server.Wait();
    EXPECT_TRUE(Has(server, "MAIL FROM:<BUILD-PC-7@corp.example>"));
    EXPECT_TRUE(Has(server, "RCPT TO:<jdoe@corp.example>"));
    // The line breaks in the search text make it match a complete header line and not part of a
    // longer one.
    EXPECT_NE(server.data.find("\r\nFrom: BUILD-PC-7\r\n"), std::string::npos) << server.data;
    EXPECT_NE(server.data.find("\r\nTo: jdoe@corp.example\r\n"), std::string::npos);
    // The event text becomes the subject. The body is a fixed sentence, found after the empty line
    // that ends the headers.
    EXPECT_NE(server.data.find("\r\nSubject: QVF Creator finished\r\n"), std::string::npos);
    EXPECT_NE(server.data.find("\r\n\r\nThis is an automated message generated from an Application running at "
                               "BUILD-PC-7\r\n"),
              std::string::npos);
    EXPECT_TRUE(log.Contains("Event mail sent to jdoe@corp.example"));
}

TEST_F(GuiEventMailTest, NamesDefaultToLoginAndHost)
{
    TinySmtpServer server;
    QVF_REQUIRE(server.Port() != 0, "a loopback SMTP listener");
    Configure(server.Port());
    // With both names removed, the user name and the host name of the platform take their place,
    // while the domain still comes from the store.
    m_store->Remove(kGuiEventMailKey, "UserName");
    m_store->Remove(kGuiEventMailKey, "ComputerName");
    EXPECT_TRUE(m_skin->SendEventMail(MrString("x")));
    server.Wait();
    EXPECT_TRUE(Has(server, "RCPT TO:<" + Platform::UserName() + "@corp.example>"));
    EXPECT_NE(server.data.find("\r\nFrom: " + Platform::HostName() + "\r\n"), std::string::npos);
}

TEST_F(GuiEventMailTest, OutsideADirectoryDomainNothingIsSent)
{
    TinySmtpServer server;
    QVF_REQUIRE(server.Port() != 0, "a loopback SMTP listener");
    Configure(server.Port());
    // Only the domain is removed. Server and port remain valid, so the missing domain alone must
    // stop the mail.
    m_store->Remove(kGuiEventMailKey, "MailDomain");
    LogCapture log;
    EXPECT_FALSE(m_skin->SendEventMail(MrString("x")));
    EXPECT_TRUE(log.Contains("Event mail not sent: the computer is not in a directory domain"));
    // The listener saw no connection: its command list stays empty.
    EXPECT_TRUE(server.commands.empty());
}

TEST_F(GuiEventMailTest, AssertionsAreMailedThroughThePlatformContextWhenSwitchedOn)
{
    TinySmtpServer server;
    QVF_REQUIRE(server.Port() != 0, "a loopback SMTP listener");
    Configure(server.Port());
    ::testing::internal::CaptureStderr();
    // The two calls differ in their line numbers, 11 and 12, so the subject tells which of them
    // was mailed.
    SetSendEmailOnEvent(false);
    AssertionFailed("GeocodingHandler", 11); // switched off: no mail
    SetSendEmailOnEvent(true);
    AssertionFailed("GeocodingHandler", 12);
    ::testing::internal::GetCapturedStderr();
    server.Wait();
    EXPECT_NE(server.data.find("\r\nSubject: Assertion failed in 'GeocodingHandler' line 12\r\n"), std::string::npos)
        << server.data;
    EXPECT_NE(server.data.find("\r\nTo: jdoe@corp.example\r\n"), std::string::npos);
}

} // namespace
