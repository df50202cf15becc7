#include "QVFCreatorApp/QVFCreatorAppDoc.h"

#include "Platform/SettingsStore.h"
#include "QVFCreatorApp/Platform/SkinInterface.h"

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
    m_logFileName =
        MrString(MrString::Narrow, store.GetString(kProfileKey, "LogFileName", kDefaultLogFileName).c_str());
}

void QVFCreatorAppDoc::SaveSettings()
{
    m_appConfig.Save();
    SettingsStore& store = Profile();
    store.SetDword(kProfileKey, "LogInFile", m_logInFile ? 1 : 0);
    store.SetString(kProfileKey, "LogFileName", m_logFileName.ToLatin1());
    store.Save();
}

} // namespace gui
