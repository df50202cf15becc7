// The installation entry points of the device families and what the user is told.
//
// Each entry point asks first, finds its target (retrying or letting the user choose a folder
// when nothing is found), installs, and shows the outcome itself. The device is the one the
// settings name, unless a device layer is given (tests pass a recorder).
//
//   InstallVestrelV5, InstallVestrelV6   QVF maps made by the carried compilers, registered in the
//                   device's category files and copied with their icons
//   InstallNavman   SmartST maps compiled from the tables, copied to "MyPOI" and registered
//   InstallTomTom   the overlays copied into a map folder the user picks
//   InstallGarmin   the Garmin POI Loader run on the pois folder
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "synctool/Transport/CeTransport.h"

namespace SyncTool {

class DeviceInstaller;

// Texts of the installers (UTF-8).
namespace InstallTexts {
extern const char* const Transferred;      // "Die Daten wurden erfolgreich übertragen...."
extern const char* const NotTransferred;   // "Die Daten konnten nicht übertragen werden."
extern const char* const NoDevicePrompt;   // "Es wurde kein Gerät gefunden.\nBitte wählen Sie ..."
extern const char* const SmartStMissing;   // "Ihre SmartST Installation konnte nicht gefunden ..."
extern const char* const GarminQuestion;   // "Soll die Installation jetzt durchgeführt werden?\n\nBei ..."
extern const char* const PoiLoaderMissing; // "Die notwendige Garmin-Software POI Loader ..."
extern const char* const PoiLoaderCaption; // "POI Loader"
extern const char* const PoiLoaderNoStart; // "Konnte Garmin POI Loader nicht ausführen, ..."
// "Die Daten wurden erfolgreich unter " + folder + " gespeichert.\n\n" + the family's advice.
std::string NavmanSaved(const std::string& folder);
std::string TomTomSaved(const std::string& folder);
} // namespace InstallTexts

// How the common frame ended.
enum class InstallFrame {
    Declined,  // "Nein" to the question: nothing else happened
    Cancelled, // "Abbrechen" in the not-found dialog
    Found,     // a target was found
    Browse,    // "Durchsuchen...": no target, the user may choose a folder
};

// The question (its built-in text), then `find` until it succeeds or the user leaves the
// not-found dialog with "Durchsuchen..." or "Abbrechen".
InstallFrame AskAndFind(const std::function<bool()>& find);
// AskAndFind with the installer's FindTarget.
InstallFrame RunInstallFrame(DeviceInstaller& installer, const std::string& marker, const std::string& subFolder,
                             int familyCode);
// While one lives with names of tables the user ticked but the download refused or could not
// fetch, the installation's outcome is told as a failure whatever the copying did, and the
// installers know which tables those are: what a device holds of them from an earlier run stays
// there. Scopes nest; an inner one adds its names to those of the outer ones.
class TablesLeftOut {
public:
    explicit TablesLeftOut(const std::vector<std::string>& tables);
    ~TablesLeftOut();
    TablesLeftOut(const TablesLeftOut&) = delete;
    TablesLeftOut& operator=(const TablesLeftOut&) = delete;
    static bool Any();
    // The names given to the scopes in force, outer ones first.
    static const std::vector<std::string>& Tables();

private:
    size_t previous_;
};

// The outcome notice of an installation (the failure notice while tables are left out).
void ShowTransferResult(bool ok);
// Copies the pois folder into a folder the user chose and tells the outcome: saved(folder) on
// success, else (also while tables are left out) the failure notice.
void SaveToChosenFolder(DeviceInstaller& installer, const std::string& folder,
                        std::string (*saved)(const std::string& folder));

// names and typeCodes: the tables the download wrote, entry k of one belonging to entry k of the
// other (type code "9000" + the table's index).
void InstallVestrelV5(const std::vector<std::string>& names, const std::vector<std::string>& typeCodes,
                      std::shared_ptr<CeTransport> device = nullptr);
void InstallVestrelV6(const std::vector<std::string>& names, const std::vector<std::string>& typeCodes,
                      std::shared_ptr<CeTransport> device = nullptr);
void InstallNavman(std::shared_ptr<CeTransport> device = nullptr);
void InstallTomTom(std::shared_ptr<CeTransport> device = nullptr);
void InstallGarmin();

// The SmartST installation folder from the uninstall keys, or "error".
std::string FindSmartStInstallDir();
// Runs the SmartST compiler on every ".asc" file of folder with its ".bmp" of the same base name;
// false when there is none or a run could not be started. A table whose run leaves no map
// (".map") or no bitmap (".bm") beside its ".asc", or an empty one, keeps neither, and its base
// name goes to failed (when given).
bool RunSmartStPoiCompiler(const std::string& folder, const std::string& smartStFolder,
                           std::vector<std::string>* failed = nullptr);
// The POI Loader's installation folder, or "error".
std::string FindGarminPoiLoader();

// Every byte above 0x7F read as Windows-1252 and written as UTF-8, the others as they are;
// with a byte-order mark first when asked.
std::string Latin1ToUtf8(const std::string& text, bool withBom);
// Text for a device's UTF-8 files: valid UTF-8 as it is, anything else read as Windows-1252.
std::string AsUtf8(const std::string& text);
// '&', '<', '>', '"' and '\'' as XML entities.
std::string XmlEscaped(const std::string& text);

// An outside program may be started: a regular executable file, and neither it nor its folder
// writable by anyone but its owner, who is the user or root.
bool StartableProgram(const std::string& path);

// Registry keys as the settings store keeps them: keys of HKEY_LOCAL_MACHINE under the root's
// name in front, keys of HKEY_CURRENT_USER under their own name.
std::string LocalMachineKey(const std::string& subKey);

} // namespace SyncTool
