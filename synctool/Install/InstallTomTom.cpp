// TomTom: the overlays of the pois folder go into the folder of a map the device uses.
#include "synctool/Install/DeviceInstaller.h"
#include "synctool/Install/Installers.h"
#include "synctool/SyncUi.h"

namespace SyncTool {

// Looks on the connected device first and on removable drives second. The member connected records
// which of the two gave the folders.
bool DeviceInstaller::FindMapFolders(std::vector<std::string>& folders, bool tryDevice)
{
    WaitWindow wait;
    wait.Show();
    folders.clear();
    // A map folder holds both files.
    const std::vector<std::string> required = {"faces.dat", "mapinfo.dat"};
    // Each step runs only if the one before it succeeded. A device that answers but holds no map
    // folder also leads on to the drives.
    if (tryDevice && Load() && Connect(kAnswerMs) && SearchDevice("\\", {""}, &required, folders, true)) {
        connected = true;
        return true;
    }
    const bool found = FindOnRemovableDrives("\\", {""}, &required, folders, true);
    connected = false;
    return found;
}

void InstallTomTom(std::shared_ptr<CeTransport> device)
{
    std::unique_ptr<DeviceInstaller> installer =
        device ? std::make_unique<DeviceInstaller>(device) : std::make_unique<DeviceInstaller>();
    std::vector<std::string> folders;
    // folders is captured by reference and cleared by each search, so after a Retry it holds the
    // last search's finds only.
    const InstallFrame frame = AskAndFind([&] { return installer->FindMapFolders(folders, true); });
    if (frame == InstallFrame::Declined || frame == InstallFrame::Cancelled)
        return;
    const bool mapsFound = frame == InstallFrame::Found;
    std::string target;
    if (mapsFound) {
        target = CurrentSyncUi().ChooseMap(folders);
        if (target.empty())
            return;
    } else {
        target = BrowseForFolder(InstallTexts::NoDevicePrompt);
        if (target == "error" || target.empty())
            return;
    }
    // The target is already settled here, by ChooseMap or the folder dialog, so it goes in where
    // InstallNavman passes a search marker.
    installer->FindTarget(target, "\\pois\\", DeviceInstaller::kFolder);
    if (mapsFound) {
        ShowTransferResult(installer->CopyToTarget());
        return;
    }
    SaveToChosenFolder(*installer, target, &InstallTexts::TomTomSaved);
}

} // namespace SyncTool
