/*
 * Loads and saves the run configuration and the two log settings. Both directions handle AppConfig
 * first and then the values under kProfileKey, in the store that Profile() picks at that moment.
 */
#include "QVFCreatorApp/QVFCreatorAppDoc.h"

#include "Platform/SettingsStore.h"
#include "QVFCreatorApp/Platform/SkinInterface.h"
#include "QVFCreatorApp/TextEncoding.h"

namespace gui {

SettingsStore& QVFCreatorAppDoc::Profile()
{
    if (SkinInterface* skin = GetSkinInterface())
        return skin->GetSettingsStore();
    return SettingsStore::Instance();
}

void QVFCreatorAppDoc::LoadSettings()
{
    m_appConfig.Load();
    const SettingsStore& store = Profile();
    m_logInFile = store.GetDword(kProfileKey, "LogInFile", 1) != 0;
    // Written as UTF-8; an earlier build wrote the name as 8-bit text.
    const std::string name = store.GetString(kProfileKey, "LogFileName", kDefaultLogFileName);
    m_logFileName = MrString::FromUtf8(DecodeText(name).toStdString(), MrString::Wide);
}

void QVFCreatorAppDoc::SaveSettings()
{
    m_appConfig.Save();
    SettingsStore& store = Profile();
    // Stored as 1 or 0, while loading takes any value other than 0 as true.
    store.SetDword(kProfileKey, "LogInFile", m_logInFile ? 1 : 0);
    store.SetString(kProfileKey, "LogFileName", m_logFileName.ToUtf8());
    store.Save();
}

} // namespace gui
