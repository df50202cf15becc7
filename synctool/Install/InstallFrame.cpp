/*
 * Holds the steps the device installers share: asking the user, searching for the target, saving
 * to a folder and reporting the outcome. AskAndFind turns the user's answers and a caller's search
 * into an InstallFrame value, and the caller branches on it. Both outcome notices also consult one
 * shared list of left-out tables, so a TablesLeftOut scope has to be alive still when they are
 * shown. StartableProgram is the check made before an outside program is run.
 */
#include "synctool/Install/DeviceInstaller.h"
#include "synctool/Install/Installers.h"
#include "synctool/SyncUi.h"

#include <sys/stat.h>
#include <unistd.h>

namespace SyncTool {

namespace InstallTexts {
const char* const Transferred = "Die Daten wurden erfolgreich übertragen.\n\nKlicken Sie auf den Button \"Ok\".";
const char* const NotTransferred = "Die Daten konnten nicht übertragen werden.";
const char* const NoDevicePrompt =
    "Es wurde kein Gerät gefunden.\nBitte wählen Sie das Zielverzeichnis für die Software:";
const char* const SmartStMissing =
    "Ihre SmartST Installation konnte nicht gefunden werden, bitte vergewissern Sie sich das die Installation "
    "korrekt durchgeführt wurde.";
const char* const GarminQuestion =
    "Soll die Installation jetzt durchgeführt werden?\n\nBei Klicken auf den Button \"Ja\" werden Sie zunächst nach "
    "einem Zielverzeichnis für die Installation der mobilen und festen Radarfallen gefragt, aus welchem dann im "
    "nächsten Schritt die Installation auf dem Navigationsgerät erfolgt.\n\nBitte beachten Sie, das spätestens "
    "jetzt Ihr mobiles Navigationsgerät mit dem PC verbunden sein muss oder die Speicherkarte des "
    "Navigationsgerätes in ein Kartenlesegerät eingelegt ist.\n\nWie Sie die Verbindung mit Ihrem PC herstellen, "
    "entnehmen Sie bitte der Gebrauchsanweisung des Navigationsgerätes.";
const char* const PoiLoaderMissing =
    "Die notwendige Garmin-Software POI Loader konnte nicht gefunden werden. Bitte installieren Sie die Software "
    "die Ihrem Gerät beiliegt oder laden Sie die Software von der Garmin Webseite!";
const char* const PoiLoaderCaption = "POI Loader";
const char* const PoiLoaderNoStart = "Konnte Garmin POI Loader nicht ausführen, bitte überprüfen Sie die Installation!";

// Handed to SaveToChosenFolder as a function pointer, so its signature has to match that
// parameter.
std::string NavmanSaved(const std::string& folder)
{
    return "Die Daten wurden erfolgreich unter " + folder +
           " gespeichert.\n\nFür die Installation der Daten auf Ihrem Navman Navigationsgerät verwenden Sie bitte "
           "das Programm Navman SmartST Desktop Bezugspunkteditor. Dieses Programm liegt Ihrem Navman "
           "Navigationsgerät auf CD bei.Klicken Sie auf den Button \"Ok\".";
}

std::string TomTomSaved(const std::string& folder)
{
    return "Die Daten wurden erfolgreich unter " + folder +
           " gespeichert.\n\nBitte kopieren Sie nun alle Dateien aus diesem Verzeichnis in das Kartenverzeichnis "
           "des TomTom Gerätes bzw. der TomTom Software.\n\nKlicken Sie auf den Button \"Ok\".";
}
} // namespace InstallTexts

// The yes/no question comes once, before the first search. After that find runs again for each
// Retry, so it must bear repeated calls and start afresh each time.
InstallFrame AskAndFind(const std::function<bool()>& find)
{
    if (!CurrentSyncUi().AskYesNo(false, ""))
        return InstallFrame::Declined;
    while (!find()) {
        switch (CurrentSyncUi().AskDeviceNotFound()) {
        case DeviceNotFound::Retry:
            // Continues the while loop, not the switch, so find is called again.
            continue;
        case DeviceNotFound::Browse:
            return InstallFrame::Browse;
        case DeviceNotFound::Cancel:
            return InstallFrame::Cancelled;
        }
    }
    return InstallFrame::Found;
}

InstallFrame RunInstallFrame(DeviceInstaller& installer, const std::string& marker, const std::string& subFolder,
                             int familyCode)
{
    return AskAndFind([&] { return installer.FindTarget(marker, subFolder, familyCode); });
}

namespace {
// The names given to the scopes in force, outer ones first.
std::vector<std::string>& LeftOut()
{
    static std::vector<std::string> tables;
    return tables;
}
} // namespace

// previous_ takes the list's length before the body adds to it. With 2 names in force and 3 new
// ones, previous_ is 2 and the list grows to 5; the destructor cuts it back to 2. Scopes must
// therefore end in the reverse order of their start.
TablesLeftOut::TablesLeftOut(const std::vector<std::string>& tables) : previous_(LeftOut().size())
{
    LeftOut().insert(LeftOut().end(), tables.begin(), tables.end());
}

TablesLeftOut::~TablesLeftOut()
{
    LeftOut().resize(previous_);
}

bool TablesLeftOut::Any()
{
    return !LeftOut().empty();
}

const std::vector<std::string>& TablesLeftOut::Tables()
{
    return LeftOut();
}

void ShowTransferResult(bool ok)
{
    // A copy that succeeded is still reported as not transferred while tables are left out, since
    // the device did not get everything.
    ShowNotice(ok && !TablesLeftOut::Any() ? InstallTexts::Transferred : InstallTexts::NotTransferred);
}

void SaveToChosenFolder(DeviceInstaller& installer, const std::string& folder,
                        std::string (*saved)(const std::string& folder))
{
    // The copy runs even when tables are left out; only the notice changes.
    const bool copied = installer.CopyPoisToFolder(folder);
    ShowNotice(copied && !TablesLeftOut::Any() ? saved(folder) : std::string(InstallTexts::NotTransferred));
}

bool StartableProgram(const std::string& path)
{
    struct stat st {};
    // The order matters: st holds file data only once stat has succeeded. The regular-file test
    // keeps out folders, for which X_OK means search permission.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0)
        return false;
    const uid_t me = ::geteuid();
    // The owner must be the current user or root, and neither group nor others may write: mode
    // 0755 passes, 0775 does not.
    auto ownedSafely = [me](const struct stat& s) {
        return (s.st_uid == me || s.st_uid == 0) && (s.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    };
    if (!ownedSafely(st))
        return false;
    const size_t cut = path.find_last_of('/');
    // "/opt/x/a" gives "/opt/x", "/a" gives "/", and a bare "a" gives ".".
    const std::string folder = cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
    struct stat dir {};
    // The folder is held to the same rule, because write access to a folder is enough to replace a
    // file in it.
    return ::stat(folder.c_str(), &dir) == 0 && ownedSafely(dir);
}

std::string LocalMachineKey(const std::string& subKey)
{
    return "HKEY_LOCAL_MACHINE\\" + subKey;
}

} // namespace SyncTool
