#include "synctool/Common/SyncToolSettings.h"

#include "Platform/Platform.h"
#include "Platform/SettingsStore.h"

namespace SyncToolSettings {

namespace {

std::string Text(const char* name)
{
    return SettingsStore::Instance().GetString(kKey, name, "");
}

} // namespace

std::string ProgramFolder()
{
    std::string folder = Text("ProgramFolder");
    if (folder.empty()) {
        const std::string data = Platform::GetEnv("XDG_DATA_HOME");
        if (!data.empty())
            folder = data + "/tarvixsynctool";
        else
            folder = Platform::GetEnv("HOME") + "/.local/share/tarvixsynctool";
    }
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::string PoiServiceHost() { return Text("PoiServiceHost"); }
std::string AltProviderHost() { return Text("AltProviderHost"); }
std::string LookupUrl() { return Text("LookupUrl"); }
std::string CaFile() { return Text("CaFile"); }
uint32_t MaxTextBytes() { return SettingsStore::Instance().GetDword(kKey, "MaxTextBytes", 16u << 20); }
uint32_t MaxFileBytes() { return SettingsStore::Instance().GetDword(kKey, "MaxFileBytes", 4u << 20); }
uint32_t StallSeconds() { return SettingsStore::Instance().GetDword(kKey, "StallSeconds", 30); }
std::string DeviceFolder() { return Text("DeviceFolder"); }

} // namespace SyncToolSettings
