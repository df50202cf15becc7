// Finding the target of an installation and copying the pois folder there.
//
// A target is a folder on a Windows CE device (reached through the device transport, see
// synctool/Transport/RapiLibrary.h), a folder on a mounted memory card (the folders the setting
// "MediaFolders" names, in name order; see SyncToolSettings), or a folder the user chose.
//
// Device paths are written with backslashes ("\SDMMC\Europe"); local paths with '/', folders
// with a trailing '/'. Searches on a card match names without regard to case, as on the device,
// and list folders in name order (case ignored), so no result depends on the file system.
// Neither a search nor a copy follows a symbolic link out of the card or folder it works on.
//
// Family codes of FindTarget:
//   5   Vestrel      marker ""               sub-folder "pois\"   the device only
//   12  Navman       marker "Navman\MyPOI"   sub-folder "pois\"   the device, then the cards
//   14  a folder     marker the folder       sub-folder "\pois\"  the marker is the target
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "synctool/Transport/RapiLibrary.h"

namespace SyncTool {

class WaitWindow;

class DeviceInstaller : public RapiLibrary {
public:
    static constexpr int kVestrel = 5;
    static constexpr int kNavman = 12;
    static constexpr int kFolder = 14;
    static constexpr uint32_t kAnswerMs = 500;

    // The device named by the settings (made anew at every Load).
    DeviceInstaller() = default;
    // A given device layer (tests pass a recorder).
    explicit DeviceInstaller(std::shared_ptr<CeTransport> device) : RapiLibrary(std::move(device)) {}

    // Fills the fields below for the family; true when a target was found. Shows the wait
    // window meanwhile.
    bool FindTarget(const std::string& marker, const std::string& subFolder, int familyCode);

    // Copies the source folder to the target folders (set 1, then set 2 when there are two);
    // through the device when connected, else as a local copy. False when not configured, when
    // a set had no file, or when a file could not be copied.
    bool CopyToTarget();
    // Copies every file of the source folder into a local folder.
    bool CopyPoisToFolder(const std::string& folder);
    // Copies the files of a local folder matching mask (sub-folders whole) into a device folder,
    // with the progress window. False when there is no file or a file cannot be copied (the copy
    // ends there).
    bool CopyToDevice(const std::string& sourceFolder, const std::string& targetFolder, const std::string& mask);
    // Needs init. Lists the files to copy (local sources, device targets) and creates the device
    // folders on the way.
    void CollectDeviceCopyList(const std::string& sourceFolder, const std::string& targetFolder,
                               std::vector<std::string>& sources, std::vector<std::string>& targets,
                               const std::string& mask);

    // The folder search over every mounted card: root is "\" (or a path below each card),
    // results get the local folders found, without a trailing '/'.
    bool FindOnRemovableDrives(const std::string& root, const std::vector<std::string>& patterns,
                               const std::vector<std::string>* required, std::vector<std::string>& results,
                               bool collectAll);
    // One step of that search in a local folder (ending with '/').
    bool SearchLocalFolder(const std::string& folder, const std::string& pattern,
                           const std::vector<std::string>* required, std::vector<std::string>& results,
                           bool collectAll);
    // The mounted cards, each with a trailing '/'; true when there is one.
    static bool ListRemovableDrives(std::vector<std::string>& drives);
    // folder + name exists; name may have several parts ('\' or '/'), matched without regard
    // to case. A part that is a link counts only when it stays inside folder.
    static bool LocalPathExists(const std::string& folder, const std::string& name);

    // TomTom: the map folders (holding "faces.dat" and "mapinfo.dat") on the device, or when it
    // has none, on the cards. Sets `connected`.
    bool FindMapFolders(std::vector<std::string>& folders, bool tryDevice);

    // Navman: compiles the tables, copies the maps and registers them on the device. A table the
    // compiler makes no map (or bitmap) of is named in a notice and makes the result false; the
    // others are installed.
    bool InstallNavmanFiles();

    // Vestrel (after FindTarget family 5): converts the tables of the source folder into map
    // files with the compiler the tool carries (version 5: the GUI compiler, version 6: the
    // console compiler), registers the tables names[k] / typeCodes[k] in the device's poi.cfg,
    // poi.pc and layer files in place of the tool's categories of earlier runs, and copies maps
    // and icons to the device. An earlier category of a table the download left out
    // (TablesLeftOut::Tables) stays with its map and icon, unless a table of this run takes its
    // code: then it goes as the others do, and a notice names it. True when every table reached
    // the device; a table whose map was not made, whose name or code the device files cannot
    // hold, or whose name is that of a section of poi.cfg other than the tool's categories (case
    // ignored), is not registered (nor are its map and icon copied) and makes the result false.
    // The maps and icons go first, then the category files (one that fails puts back those
    // replaced before it), and the maps of earlier categories are deleted last, so a failure
    // leaves the device's categories naming the maps they named; the maps and icons of names the
    // device did not hold before that a failed run copied are deleted again (a same-named file it
    // replaced stays).
    bool InstallVestrelV5Files(const std::vector<std::string>& names, const std::vector<std::string>& typeCodes);
    bool InstallVestrelV6Files(const std::vector<std::string>& names, const std::vector<std::string>& typeCodes);

    std::string targetFolder1 = "\\";
    std::string targetFolder2 = "\\";
    std::string mask1 = "*.*";
    std::string mask2 = "*.*";
    std::string deviceFileA;       // Vestrel configuration file, Navman custom-POI file
    std::string deviceFileB;       // Vestrel category file, Navman POI type file
    std::string deviceLayerFolder; // Vestrel, with a trailing backslash
    std::string sourceFolder;      // local, with a trailing '/'
    bool configured = false;
    bool connected = false;
    bool twoCopySets = false;

private:
    // The opening of an installer that works on the device: configured and connected, the wait
    // window shown, the device answering and initialised (the caller's DeviceSession ends that).
    bool BeginDeviceInstall(WaitWindow& wait);
    struct VestrelCompiler;
    bool InstallVestrelFiles(const VestrelCompiler& compiler, const std::vector<std::string>& names,
                             const std::vector<std::string>& typeCodes);
    // InstallNavmanFiles within the device session: notMade gets the tables the compiler made no
    // map of (neither copied nor registered).
    bool InstallNavmanMaps(WaitWindow& wait, std::vector<std::string>& notMade);
    bool FindVestrel();
    bool FindNavman(const std::string& marker);
    // The card the running local search works in (its real path), for the link rule.
    std::string m_searchRoot;
};

// An initialisation of the device in force: calls CeRapiUninit when it goes.
struct DeviceSession {
    RapiLibrary& rapi;
    ~DeviceSession() { rapi.CeRapiUninit(); }
};

// The local path a sub-folder text names below folder: backslashes become '/', with a trailing
// '/' ("\pois\" and "pois\" both give folder + "pois/").
std::string LocalSubFolder(const std::string& folder, const std::string& subFolder);

// folder with one trailing separator ('/' or '\') added when it has none.
std::string WithTrailing(const std::string& folder, char separator);

} // namespace SyncTool
