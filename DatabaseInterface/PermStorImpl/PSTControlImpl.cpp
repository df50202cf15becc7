/*
 * Ties one store connection, one root object and two agents together and governs how long each
 * lives. The agents exist from construction but have no root until Open has both opened the store
 * and initialized the root on it. The root works through a plain pointer to the store, and the
 * agents through a plain pointer to the root, so teardown runs from agents to root to store. Close
 * ends the connection but leaves the objects in place.
 */
#include "DatabaseInterface/PermStorImpl/PSTControlImpl.h"

#include "DatabaseInterface/PermStorImpl/BorderImpl/PSTBorderAgentImpl.h"
#include "DatabaseInterface/PermStorImpl/CountryImpl/PSTCountryAgentImpl.h"
#include "DatabaseInterface/PermStorImpl/Db2Objects/Db2Objects.h"
#include "DatabaseInterface/PermStorImpl/Db2Objects/Db2Store.h"
#include "Platform/Platform.h"
#include "VyCommon/XLogger.h"

namespace {
constexpr uint32_t kFirstStreetNameId = 0;
constexpr uint32_t kFirstAdministrativeClusterId = 1000;
} // namespace

PSTControl* PSTControl::Create(const PSTInitData& initData)
{
    return new PSTControlImpl(initData);
}

PSTControlImpl::PSTControlImpl(const PSTInitData& initData) : m_configFile(initData.m_configFile)
{
    m_borderAgent = new PSTBorderAgentImpl;
    m_borderAgent->SetIDProvider(initData.m_idProvider);
    m_countryAgent = new PSTCountryAgentImpl(kFirstStreetNameId, kFirstAdministrativeClusterId);
}

PSTControlImpl::~PSTControlImpl()
{
    // Agents left behind would point at the root deleted here.
    ReleaseAgents();
    Close();
}

bool PSTControlImpl::Open()
{
    // The agents let go of the root before it is deleted, and the root goes before the store it
    // points to.
    if (m_borderAgent)
        m_borderAgent->SetRoot(nullptr);
    if (m_countryAgent)
        m_countryAgent->SetRoot(nullptr);
    m_root.reset();
    m_database.reset();
    m_openError.clear();

    std::string path = Platform::NativePath(m_configFile.ToUtf8());
    std::string error;
    // Store and root stay local until both are ready, so a failure leaves the members null and the
    // agents without a root.
    std::unique_ptr<Db2Store> store = Db2OpenStore(path, &error);
    if (!store) {
        m_openError = error;
        XLogger::Instance()->Log(0x10000008, "Permanent DB: %s", error.c_str());
        return false;
    }
    auto root = std::make_unique<Db2Root>(store.get());
    if (!root->Initialize(&error)) {
        m_openError = "cannot prepare the store: " + error;
        XLogger::Instance()->Log(0x10000008, "Permanent DB: %s", m_openError.c_str());
        return false;
    }
    // Moving the unique_ptr does not move the store itself, so the pointer the root was given
    // stays valid.
    m_database = std::move(store);
    m_root = std::move(root);
    // The agents may be gone already if ReleaseAgents ran before Open.
    if (m_borderAgent)
        m_borderAgent->SetRoot(m_root.get());
    if (m_countryAgent)
        m_countryAgent->SetRoot(m_root.get());
    return true;
}

void PSTControlImpl::Close()
{
    // A batch still open keeps what it handed out, as its end would.
    if (m_root && m_root->IsHeld() && !m_root->CommitHeld())
        XLogger::Instance()->Log(0x10000080, "ERROR: Permanent DB: %s", m_root->HeldError().c_str());
    // This must follow the commit above, which still needs the connection. The store object is
    // kept, as the root and agents still refer to it.
    if (m_database)
        m_database->Close();
}

void PSTControlImpl::ReleaseAgents()
{
    // Nulling the pointers makes a second call harmless, such as the one from the destructor.
    delete m_borderAgent;
    m_borderAgent = nullptr;
    delete m_countryAgent;
    m_countryAgent = nullptr;
}

PSTBorderAgent* PSTControlImpl::GetBorderAgent()
{
    return m_borderAgent;
}

PSTCountryAgent* PSTControlImpl::GetCountryAgent()
{
    return m_countryAgent;
}

std::string PSTControlImpl::GetBackEndName() const
{
    return m_database && m_database->IsOpen() ? m_database->BackEndName() : std::string();
}
