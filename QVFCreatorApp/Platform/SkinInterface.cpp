/*
 * Starts, hands out and ends the platform services of the program. GDS owns the SkinInterface:
 * Startup makes it, registers it as the platform context and installs the mail sender for
 * assertions, and Shutdown takes these steps back. GetSkinInterface fetches the object from that
 * context, which is also how MailAssertion reaches it. The SkinInterface in turn makes its
 * ConfigSystem on first request and sends event mails with settings from the store.
 */
#include "QVFCreatorApp/Platform/SkinInterface.h"

#include <atomic>
#include <cstdlib>

#include "Platform/Platform.h"
#include "Platform/SettingsStore.h"
#include "QVFCreatorApp/Platform/ConfigSystem.h"
#include "QVFCreatorApp/Platform/PlatformInfo.h"
#include "QVFCreatorApp/Platform/PlatformTrace.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/EventMail.h"
#include "VyCommon/GDSAccess.h"
#include "VyCommon/SAX/SAXXMLReader.h"
#include "VyCommon/XLogger.h"

namespace gui {

const char* const kGuiEventMailKey = "Software\\Tolvane\\QVFCreatorApp\\EventMail";

namespace {
std::atomic<GDS*> g_gds{nullptr};

void MailAssertion(const MrString& text)
{
    if (SkinInterface* skin = GetSkinInterface())
        skin->SendEventMail(text);
}
} // namespace

// ---- SkinInterface --------------------------------------------------------------------------

SkinInterface::SkinInterface()
    : m_applicationName(MrString::Wide), m_moduleDirectory(MrString::Wide), m_threadId(Platform::CurrentThreadId()),
      m_deviceKind(SkinDeviceInvestigator::InvestigateDevice())
{
}

SkinInterface::~SkinInterface()
{
    Shutdown();
}

bool SkinInterface::Initialize()
{
    m_moduleDirectory = gui::GetModuleDirectory();
    srand(Platform::GetTickCount());
    (void)PlatformInfo::GetUniqueID();
    return true;
}

void SkinInterface::Shutdown()
{
    // The ConfigSystem goes first, because its destructor may still remove its timer from the
    // service destroyed below. The service is destroyed only if this object asked for it.
    m_configSystem.reset();
    if (m_timersMade) {
        TimerCtrl::Destroy();
        m_timersMade = false;
    }
}

SettingsStore& SkinInterface::GetSettingsStore() const
{
    return m_store ? *m_store : SettingsStore::Instance();
}

ConfigSystem* SkinInterface::GetConfigSystem()
{
    // Initialize must have run before the first call: the ConfigSystem derives its file names from
    // the module directory once, when it is made.
    if (!m_configSystem) {
        TimerCtrl* timers = nullptr;
        if (m_useTimers) {
            timers = TimerCtrl::Instance();
            m_timersMade = true;
        }
        m_configSystem =
            std::make_unique<ConfigSystem>(m_applicationName, m_moduleDirectory, timers, &GetSettingsStore());
    }
    return m_configSystem.get();
}

bool SkinInterface::SendEventMail(const MrString& eventText)
{
    const SettingsStore& settings = GetSettingsStore();
    const std::string domain = settings.GetString(kGuiEventMailKey, "MailDomain", "");
    if (domain.empty()) {
        // Outside a directory domain the user's and the computer's names are unknown.
        XLogger::Instance()->Log(XLOG_DETAIL, "Event mail not sent: the computer is not in a directory domain");
        return false;
    }
    // Stored names take precedence over those of the system. User "user1" and domain "corp" give
    // the recipient "user1@corp".
    const std::string user = settings.GetString(kGuiEventMailKey, "UserName", Platform::UserName());
    const std::string computer = settings.GetString(kGuiEventMailKey, "ComputerName", Platform::HostName());
    EventMailMessage m;
    m.from = computer;
    m.to = user + "@" + domain;
    m.subject = eventText.ToUtf8();
    m.body = "This is an automated message generated from an Application running at " + computer;
    return SendEventMailMessage(m, domain, settings, kGuiEventMailKey);
}

SAXXMLReader* SkinInterface::CreateSAXXMLReader(bool useExpat)
{
    return ::CreateSAXXMLReader(useExpat);
}

// ---- GDS ------------------------------------------------------------------------------------

GDS::GDS()
{
    g_gds.store(this);
}

GDS::~GDS()
{
    Shutdown();
    GDS* self = this;
    // Clears the global pointer only while it still names this object, so a GDS made later stays
    // registered. The local copy is needed because a failed exchange overwrites it.
    g_gds.compare_exchange_strong(self, nullptr);
}

GDS* GDS::Instance()
{
    return g_gds.load();
}

bool GDS::Startup()
{
    Tracer::Trace(TRACE_GDS, 4, "+GDS::Startup ().\n");
    // A repeated Startup keeps the existing object and merely registers it again.
    if (m_skin == nullptr) {
        m_skin = new SkinInterface();
        m_skin->Initialize();
    }
    SetGDSPlatformContext(m_skin);
    SetAssertionMailSender(&MailAssertion);
    Tracer::Trace(TRACE_GDS, 4, "-GDS::Startup ().\n");
    return true;
}

void GDS::Shutdown()
{
    if (m_skin == nullptr)
        return;
    Tracer::Trace(TRACE_GDS, 4, "+GDS::Shutdown ().\n");
    // Both registrations are withdrawn before the delete, so an assertion raised while the object
    // is being destroyed cannot reach it through the mail sender.
    SetAssertionMailSender(nullptr);
    SetGDSPlatformContext(nullptr);
    delete m_skin;
    m_skin = nullptr;
    Tracer::Trace(TRACE_GDS, 4, "-GDS::Shutdown ().\n");
}

SkinInterface* GetSkinInterface()
{
    // The cast is unchecked and relies on the registered context being a SkinInterface, as Startup
    // registers it.
    return static_cast<SkinInterface*>(GDSAccess());
}

} // namespace gui
