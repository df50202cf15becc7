// The platform context of the GUI compiler, held by the global data store GDS.
//
// It hands out the configuration access (ConfigSystem, made on first use), the module
// directory, the event mail and the XML reader factory, and keeps the creating thread and the
// device kind. The common library reaches it through GDSAccess().
#pragma once

#include <cstdint>
#include <memory>

#include "QVFCreatorApp/Platform/TimerCtrl.h"
#include "VyCommon/MrString.h"

class SAXXMLReader;
class SettingsStore;

namespace gui {

class ConfigSystem;

// Values of the event mail, under this key of the settings store:
//     MailDomain   (string) the directory domain; without it the computer counts as outside
//                           a domain and nothing is sent
//     UserName     (string) the user's name in the domain (default: the login name)
//     ComputerName (string) the computer's display name (default: the host name)
//     SmtpServer, SmtpUser, SmtpUseTls, SmtpTimeout: the mail server, as for the console
//                           compiler; the password only from QVF_SMTP_PASSWORD
extern const char* const kGuiEventMailKey;

class SkinInterface {
public:
    static constexpr const char16_t* kApplicationName = u"QVFCreatorApp";

    SkinInterface();
    virtual ~SkinInterface();
    SkinInterface(const SkinInterface&) = delete;
    SkinInterface& operator=(const SkinInterface&) = delete;

    // Module directory, random seed, unique id. Always true.
    bool Initialize();
    // Deletes the owned objects (the configuration access among them), then the timer service.
    void Shutdown();

    void SetApplicationName(const MrString& name) { m_applicationName = MrString(MrString::Wide, name); }
    const MrString& GetApplicationName() const { return m_applicationName; }
    const MrString& GetModuleDirectory() const { return m_moduleDirectory; }

    // The configuration access, made on first use (on the asking thread).
    ConfigSystem* GetConfigSystem();
    // The store behind the configuration and the event mail (default: the process-wide one).
    void SetSettingsStore(SettingsStore* store) { m_store = store; }
    SettingsStore& GetSettingsStore() const;
    // Whether a timer service delivers the delayed flush (tests switch it off).
    void SetUseTimers(bool on) { m_useTimers = on; }

    // Mails the event text to the user running the program; failures are logged and contained.
    // Returns true when the mail server took the message.
    bool SendEventMail(const MrString& eventText);

    // XML reader: the Expat one when useExpat, else the library's own scanner. Caller deletes it.
    SAXXMLReader* CreateSAXXMLReader(bool useExpat);

    uint32_t GetCreatingThreadId() const { return m_threadId; }
    uint32_t GetDeviceKind() const { return m_deviceKind; }

private:
    MrString m_applicationName;
    MrString m_moduleDirectory;
    std::unique_ptr<ConfigSystem> m_configSystem;
    uint32_t m_threadId;
    [[maybe_unused]] uint32_t m_reserved = 0;
    uint32_t m_deviceKind;
    SettingsStore* m_store = nullptr;
    bool m_useTimers = true;
    bool m_timersMade = false;
};

// The global data store: owns the platform context from Startup to Shutdown.
class GDS {
public:
    GDS();
    virtual ~GDS();
    GDS(const GDS&) = delete;
    GDS& operator=(const GDS&) = delete;

    // Makes and initialises the platform context and makes it reachable through GDSAccess().
    virtual bool Startup();
    virtual void Shutdown();

    static GDS* Instance();
    SkinInterface* GetSkinInterface() const { return m_skin; }

private:
    [[maybe_unused]] uint8_t m_flags[3] = {0, 0, 0};
    SkinInterface* m_skin = nullptr;
};

// The platform context of the running GDS, or null (traced) without one.
SkinInterface* GetSkinInterface();

} // namespace gui
