// Garmin: the POI Loader, an outside program, takes the pois folder to the device.
#include "Platform/SettingsStore.h"
#include "synctool/Common/SyncToolSettings.h"
#include "synctool/FileUtils.h"
#include "synctool/Install/DeviceInstaller.h"
#include "synctool/Install/Installers.h"
#include "synctool/SyncUi.h"

namespace SyncTool {

namespace {
const char* const kPoiLoaderKey = "SOFTWARE\\Garmin\\POI Loader";
const char* const kPoiLoaderSettingsKey = "Software\\Garmin\\POILoader\\Settings";
// The value is read into a buffer of this many bytes, its terminating zero included.
constexpr size_t kInstallDirBytes = 256;
} // namespace

std::string FindGarminPoiLoader()
{
    // Read only: looking for the program never makes its key.
    std::string folder;
    if (!SettingsStore::Instance().QueryString(LocalMachineKey(kPoiLoaderKey), "InstallDir", folder) ||
        folder.size() + 1 > kInstallDirBytes)
        return "error";
    return folder;
}

void InstallGarmin()
{
    if (!CurrentSyncUi().AskYesNo(false, InstallTexts::GarminQuestion))
        return;
    WaitWindow wait;
    wait.Show();
    const std::string folder = FindGarminPoiLoader();
    if (folder == "error") {
        wait.Hide();
        ShowLinkNotice(InstallTexts::PoiLoaderMissing, InstallTexts::PoiLoaderCaption,
                       SyncToolSettings::PoiLoaderPage());
        return;
    }
    const std::string program = WithTrailing(folder, '/') + "PoiLoader.exe";
    const std::string poisFolder = SyncToolSettings::ProgramFolder() + "pois/";
    SettingsStore& store = SettingsStore::Instance();
    store.SetString(kPoiLoaderSettingsKey, "Directory", poisFolder);
    store.Save();
    if (!StartableProgram(program) || !ProcessRunner(program, {"/Silent"}, poisFolder))
        ShowNotice(InstallTexts::PoiLoaderNoStart);
    wait.Hide();
}

} // namespace SyncTool
