#include "synctool/Install/DeviceInstaller.h"
#include "synctool/Install/Installers.h"
#include "synctool/SyncUi.h"

namespace SyncTool {

namespace InstallTexts {
const char* const Transferred = "Die Daten wurden erfolgreich übertragen.\n\nKlicken Sie auf den Button \"Ok\".";
const char* const NotTransferred = "Die Daten konnten nicht übertragen werden.";
const char* const NoDevicePrompt = "Es wurde kein Gerät gefunden.\nBitte wählen Sie das Zielverzeichnis für die Software:";
std::string TomTomSaved(const std::string& folder)
{
    return "Die Daten wurden erfolgreich unter " + folder +
           " gespeichert.\n\nBitte kopieren Sie nun alle Dateien aus diesem Verzeichnis in das Kartenverzeichnis "
           "des TomTom Gerätes bzw. der TomTom Software.\n\nKlicken Sie auf den Button \"Ok\".";
}
} // namespace InstallTexts

InstallFrame RunInstallFrame(DeviceInstaller& installer, const std::string& marker, const std::string& subFolder,
                             int familyCode)
{
    if (!CurrentSyncUi().AskYesNo(false, ""))
        return InstallFrame::Declined;
    while (!installer.FindTarget(marker, subFolder, familyCode)) {
        switch (CurrentSyncUi().AskDeviceNotFound()) {
        case DeviceNotFound::Retry: continue;
        case DeviceNotFound::Browse: return InstallFrame::Browse;
        case DeviceNotFound::Cancel: return InstallFrame::Cancelled;
        }
    }
    return InstallFrame::Found;
}

void ShowTransferResult(bool ok) { ShowNotice(ok ? InstallTexts::Transferred : InstallTexts::NotTransferred); }

} // namespace SyncTool
