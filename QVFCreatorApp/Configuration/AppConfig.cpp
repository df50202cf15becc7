/*
 * Holds the settings of a conversion run, gives them defaults, stores them and prints them,
 * leaving the cluster database and export parts to their own configuration objects. Load reads
 * back far fewer values than Save writes, so the remaining fields keep whatever they held before.
 * The mail switch is process-wide state and no member here, yet SetDefaults clears it and Save
 * stores it with the rest.
 */
#include "QVFCreatorApp/Configuration/AppConfig.h"

#include "QVFCreatorApp/Platform/ConfigSystem.h"
#include "QVFCreatorApp/Platform/SkinInterface.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace gui {

namespace {

const char* YesNo(bool on)
{
    return on ? "yes" : "no";
}

// The caller's object wins over the platform context's. A null result makes Save and Load return
// false before they touch anything.
ConfigSystem* Access(ConfigSystem* cs)
{
    if (cs != nullptr)
        return cs;
    SkinInterface* skin = GetSkinInterface();
    return skin ? skin->GetConfigSystem() : nullptr;
}

// Indexed by BorderDbSupplier, so the order must follow that enum: index 1 is kAND and gives the
// AND path.
const char* const kBorderDbConfigFiles[AppConfig::kSuppliers] = {
    "BorderDb\\NAVTEQ\\permstore.cfg", "BorderDb\\AND\\permstore.cfg", "BorderDb\\LOGIBALL\\permstore.cfg",
    "BorderDb\\TeleAtlas\\permstore.cfg"};

} // namespace

AppConfig::AppConfig()
    : m_csvFileName(MrString::Wide), m_clusterDbFileName(MrString::Wide), m_tmcServerSQLFileName(MrString::Wide)
{
}

AppConfig::~AppConfig() = default;

void AppConfig::SetDefaults()
{
    m_createClusterDB = true;
    m_exportQVF = true;
    m_createServerSQL = false;
    for (int i = 0; i < kSuppliers; ++i)
        m_borderDbConfigPaths[i] = DataServerPath(kBorderDbConfigFiles[i]);
    SetSendEmailOnEvent(false);
    m_createPhonemXML = false;
    m_clusterDbConfig.SetDefaults();
    m_exportConfig.SetDefaults();
}

bool AppConfig::Save(ConfigSystem* given) const
{
    ConfigSystem* cs = Access(given);
    if (cs == nullptr)
        return false;
    const MrString g(kGroup);
    bool ok = cs->SetRegistryString(g, MrString("ClusterDBFileName"), m_clusterDbFileName);
    // The write stands to the left of "&& ok" here and below, so it runs even after an earlier one
    // failed. With the operands swapped, the first failure would skip all later values.
    ok = cs->SetRegistryInt(g, MrString("CreateClusterDB"), m_createClusterDB ? 1 : 0) && ok;
    ok = cs->SetRegistryInt(g, MrString("ExportQVF"), m_exportQVF ? 1 : 0) && ok;
    ok = cs->SetRegistryInt(g, MrString("CreateServerSQL"), m_createServerSQL ? 1 : 0) && ok;
    ok = cs->SetRegistryString(g, MrString("TMCServerSQLFilename"), m_tmcServerSQLFileName) && ok;
    ok = cs->SetRegistryInt(g, MrString("SendEmailOnEvent"), GetSendEmailOnEvent() ? 1 : 0) && ok;
    ok = cs->SetRegistryInt(g, MrString("CreatePhonemXML"), m_createPhonemXML ? 1 : 0) && ok;
    ok = cs->SetRegistryString(MrString(ExportConfig::kGroup), MrString("FilenameCsv"), m_csvFileName) && ok;
    ok = m_clusterDbConfig.Save(*cs) && ok;
    ok = m_exportConfig.Save(*cs) && ok;
    return ok;
}

bool AppConfig::Load(ConfigSystem* given)
{
    ConfigSystem* cs = Access(given);
    if (cs == nullptr)
        return false;
    int32_t exportQVF = 1;
    cs->RetrieveNumericalValue(MrString(kGroup), MrString("ExportQVF"), exportQVF, 1);
    // Any nonzero number counts as true.
    m_exportQVF = exportQVF != 0;
    MrString text;
    cs->GetRegistryString(MrString(ExportConfig::kGroup), MrString("FilenameCsv"), text, m_csvFileName);
    // Rebuilt as a wide string, because the member has to stay UTF-16 whatever form the text was
    // read in.
    m_csvFileName = MrString(MrString::Wide, text);
    m_exportConfig.Load(*cs);
    return true;
}

void AppConfig::Print() const
{
    XLogger* log = XLogger::Instance();
    const uint32_t id = XLOG_FEATURE_CONFIG;
    log->Log(id, "%s", "");
    log->Log(id, "Configuration");
    log->Log(id, "-------------");
    // The temporary UTF-8 string lives until the end of the full expression, so its c_str() is
    // valid for the whole call.
    log->Log(id, "Cluster DB: %s", m_clusterDbFileName.ToUtf8().c_str());
    log->Log(id, "Create cluster DB: %s", YesNo(m_createClusterDB));
    log->Log(id, "Export QVF: %s", YesNo(m_exportQVF));
    if (m_exportQVF)
        m_exportConfig.Print();
}

} // namespace gui
