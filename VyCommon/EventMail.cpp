/*
 * Builds a plain-text mail about an event and sends it by SMTP through libcurl. SendEventMail
 * checks the settings, has BuildEventMailMessage fill in the parts and hands them to
 * SendEventMailMessage, which lays out the payload in memory and lets ReadPayload feed it to the
 * transfer. The caller waits until the transfer ends or times out. Failures are logged and
 * answered with false.
 */
#include "VyCommon/EventMail.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <curl/curl.h>
#include <mutex>

#include "Platform/Platform.h"
#include "Platform/SettingsStore.h"
#include "VyCommon/MrString.h"
#include "VyCommon/XLogger.h"

const char* const kEventMailSettingsKey = "Software\\Tolvane\\QVFCreator\\EventMail";

namespace {

// Header values stay on one line.
std::string OneLine(std::string text)
{
    // A line break inside a value would end its header and start another one. CR LF becomes two
    // spaces.
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

struct Upload {
    const std::string* data;
    size_t offset;
};

// Called by libcurl until it returns 0, which ends the mail. With 1000 bytes to send and room for
// 400, the calls return 400, 400, 200 and 0.
size_t ReadPayload(char* buffer, size_t size, size_t count, void* user)
{
    Upload* up = static_cast<Upload*>(user);
    const size_t room = size * count;
    const size_t left = up->data->size() - up->offset;
    const size_t n = std::min(room, left);
    memcpy(buffer, up->data->data() + up->offset, n);
    up->offset += n;
    return n;
}

std::string RfcDate()
{
    const time_t now = time(nullptr);
    struct tm t {};
    // UTC, to agree with the fixed +0000 in the format.
    gmtime_r(&now, &t);
    char buf[64];
    strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &t);
    return buf;
}

} // namespace

EventMailMessage BuildEventMailMessage(const MrString& eventText, const std::string& mailDomain)
{
    EventMailMessage m;
    const std::string host = Platform::HostName();
    // Just the host name, while the recipient is a full address; SendEventMailMessage adds the
    // domain to the sender for the envelope.
    m.from = host;
    m.to = Platform::UserName() + "@" + mailDomain;
    m.subject = eventText.ToUtf8();
    m.body = "This is an automated message generated from an Application running at " + host;
    return m;
}

bool SendEventMail(const MrString& eventText)
{
    return SendEventMail(eventText, SettingsStore::Instance());
}

bool SendEventMail(const MrString& eventText, const SettingsStore& settings)
{
    const std::string domain = settings.GetString(kEventMailSettingsKey, "MailDomain", "");
    if (domain.empty() || settings.GetString(kEventMailSettingsKey, "SmtpServer", "").empty()) {
        XLogger::Instance()->Log(XLOG_DETAIL, "Event mail not sent: no mail domain or mail server configured");
        return false;
    }
    return SendEventMailMessage(BuildEventMailMessage(eventText, domain), domain, settings, kEventMailSettingsKey);
}

bool SendEventMailMessage(const EventMailMessage& m, const std::string& domain, const SettingsStore& settings,
                          const char* settingsKey)
{
    XLogger* log = XLogger::Instance();
    const std::string server = settings.GetString(settingsKey, "SmtpServer", "");
    // Tested again because this function can be called directly, with another settings key.
    if (domain.empty() || server.empty()) {
        log->Log(XLOG_DETAIL, "Event mail not sent: no mail domain or mail server configured");
        return false;
    }
    // The envelope needs a full address: the host at the configured domain.
    const std::string envelopeFrom = "<" + OneLine(m.from) + "@" + domain + ">";
    const std::string envelopeTo = "<" + OneLine(m.to) + ">";

    std::string payload;
    payload += "Date: " + RfcDate() + "\r\n";
    payload += "From: " + OneLine(m.from) + "\r\n";
    payload += "To: " + OneLine(m.to) + "\r\n";
    payload += "Subject: " + OneLine(m.subject) + "\r\n";
    payload += "MIME-Version: 1.0\r\n";
    payload += "Content-Type: text/plain; charset=UTF-8\r\n";
    // The empty line ends the headers; what follows is the body.
    payload += "\r\n";
    payload += m.body + "\r\n";

    // libcurl's global set-up runs once per process, and threads arriving meanwhile wait for it to
    // finish.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    CURL* curl = curl_easy_init();
    if (!curl) {
        log->Log(XLOG_ERROR, "ERROR: Event mail not sent: cannot start the mail client");
        return false;
    }
    // libcurl gets only a pointer to this, and this only points to payload, so both must stay
    // alive and unchanged until curl_easy_perform returns.
    Upload up{&payload, 0};
    struct curl_slist* recipients = curl_slist_append(nullptr, envelopeTo.c_str());
    const uint32_t timeout = settings.GetDword(settingsKey, "SmtpTimeout", 20);
    curl_easy_setopt(curl, CURLOPT_URL, server.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, envelopeFrom.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadPayload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &up);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // Keeps libcurl from using signals for its timeouts, which would not suit a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // In seconds. A configured 0 is replaced by 20, since libcurl takes 0 here as no time limit at
    // all.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeout ? timeout : 20));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout ? timeout : 20));
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // CURLUSESSL_ALL makes the transfer fail when the server offers no TLS, rather than go on
    // unencrypted.
    if (settings.GetDword(settingsKey, "SmtpUseTls", 0) == 1)
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    const std::string user = settings.GetString(settingsKey, "SmtpUser", "");
    // The password comes from the environment, not the settings, and is used only when a user is
    // configured.
    const std::string password = Platform::GetEnv("QVF_SMTP_PASSWORD");
    if (!user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
        if (!password.empty())
            curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    }
    const CURLcode rc = curl_easy_perform(curl);
    // libcurl does not copy the recipient list, so it can be freed only after the transfer.
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
        // The server URL may carry user information: it is not written to the log.
        log->Log(XLOG_ERROR, "ERROR: Event mail not sent: %s", curl_easy_strerror(rc));
        return false;
    }
    log->Log(XLOG_DETAIL, "Event mail sent to %s", m.to.c_str());
    return true;
}
