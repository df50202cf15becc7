// The installation entry points of the device families and what the user is told.
//
// Each entry point asks first, finds its target (retrying or letting the user choose a folder
// when nothing is found), installs, and shows the outcome itself. The device is the one the
// settings name, unless a device layer is given (tests pass a recorder).
//
//   InstallTomTom   the overlays copied into a map folder the user picks
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "synctool/Transport/CeTransport.h"

namespace SyncTool {

class DeviceInstaller;

// Texts of the installers (UTF-8).
namespace InstallTexts {
extern const char* const Transferred;        // "Die Daten wurden erfolgreich übertragen...."
extern const char* const NotTransferred;     // "Die Daten konnten nicht übertragen werden."
extern const char* const NoDevicePrompt;     // "Es wurde kein Gerät gefunden.\nBitte wählen Sie ..."
// "Die Daten wurden erfolgreich unter " + folder + " gespeichert.\n\n" + the family's advice.
std::string TomTomSaved(const std::string& folder);
} // namespace InstallTexts

// How the common frame ended.
enum class InstallFrame {
    Declined,  // "Nein" to the question: nothing else happened
    Cancelled, // "Abbrechen" in the not-found dialog
    Found,     // a target was found
    Browse,    // "Durchsuchen...": no target, the user may choose a folder
};

// The question (its built-in text), then FindTarget until it succeeds or the user leaves the
// not-found dialog with "Durchsuchen..." or "Abbrechen".
InstallFrame RunInstallFrame(DeviceInstaller& installer, const std::string& marker, const std::string& subFolder,
                             int familyCode);
// The outcome notice of an installation.
void ShowTransferResult(bool ok);

void InstallTomTom(std::shared_ptr<CeTransport> device = nullptr);


} // namespace SyncTool
