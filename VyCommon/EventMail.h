// Event e-mail: a short automated message about an event of the compiler (a failed assertion,
// the end of a run), sent over SMTP with libcurl.
//
// From the computer's host name to <user name>@<mail domain>; subject = event text; body
// "This is an automated message generated from an Application running at <host>".
// Settings (key "Software\Tolvane\QVFCreator\EventMail"):
//     MailDomain  (string)  domain of the recipient address            - required
//     SmtpServer  (string)  mail server URL, e.g. smtp://mail.example:25 - required
//     SmtpUser    (string)  login name, optional
//     SmtpUseTls  (DWORD)   1: require STARTTLS / TLS
//     SmtpTimeout (DWORD)   seconds, default 20
// The password, when the server needs one, comes only from the environment variable
// QVF_SMTP_PASSWORD; it is never written to the log or the trace.
// Nothing is sent unless MailDomain and SmtpServer are set. Failures are logged and contained.
#pragma once

#include <string>

class MrString;
class SettingsStore;

// Builds and sends one message. Returns true when the server accepted it.
bool SendEventMail(const MrString& eventText);

// The same with an explicit settings store (tests).
bool SendEventMail(const MrString& eventText, const SettingsStore& settings);

// The pieces of the message, as SendEventMail builds them (for tests and the log).
struct EventMailMessage {
    std::string from;    // host name
    std::string to;      // user@domain
    std::string subject; // event text, UTF-8
    std::string body;
};
EventMailMessage BuildEventMailMessage(const MrString& eventText, const std::string& mailDomain);

// Sends a message built elsewhere: the envelope sender is <from>@<mail domain>, the recipient
// <to>; the mail server values (SmtpServer, SmtpUser, SmtpUseTls, SmtpTimeout) are read from
// settingsKey. Returns true when the server accepted it; failures are logged and contained.
bool SendEventMailMessage(const EventMailMessage& message, const std::string& mailDomain, const SettingsStore& settings,
                          const char* settingsKey);

extern const char* const kEventMailSettingsKey;
