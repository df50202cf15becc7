/*
 * Works out where an installation goes and copies the source folder there. FindTarget turns a
 * family code into target folders, file masks and the connected flag; CopyToTarget reads these
 * later, so it refuses to run until FindTarget has set configured. Local searches walk folders
 * recursively, with m_searchRoot carrying the boundary for links through the recursion; an empty
 * value means that no search is running. A device copy first lists its files, creating folders on
 * the way, and then sends them one at a time until one fails.
 */
#include "synctool/Install/DeviceInstaller.h"

#include "synctool/Common/NameOrder.h"
#include "synctool/Common/SyncToolSettings.h"
#include "synctool/FileUtils.h"
#include "synctool/SyncUi.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace SyncTool {

namespace {

// Folds ASCII letters only, whatever the locale; other bytes, such as those of a UTF-8 umlaut,
// must match exactly.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

struct LocalEntry {
    std::string name;
    EntryKind kind;
};

// The entries of folder matching mask, "." and ".." left out, links out of root skipped, in
// name order.
std::vector<LocalEntry> ListLocal(const std::string& folder, const std::string& mask, const std::string& root)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != ".." && MatchesMask(name, mask))
                names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end(), SyncNames::NameOrderLess);
    std::vector<LocalEntry> entries;
    for (const std::string& name : names) {
        // The name is appended directly, so folder must already end with a separator.
        const EntryKind kind = KindInside(folder + name, root);
        if (kind == EntryKind::File || kind == EntryKind::Folder)
            entries.push_back({name, kind});
    }
    return entries;
}

// folder + relative (parts split at '\' and '/'), each part as found there (the exact name
// first, else the first in name order that matches without regard to case); "" when a part is
// missing, "." or "..", or a link out of folder. The result has no trailing separator.
std::string ResolveLocal(const std::string& folder, const std::string& relative)
{
    const std::string root = RealPath(folder);
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t start = 0;
    // The last part has no separator, so cut becomes the text's size and start one more, which
    // ends the loop. For "Poi\poi.pc" (size 10) cut is 3, then 10, and start ends at 11. An empty
    // relative passes once with an empty part and gives back folder itself.
    while (start <= relative.size()) {
        const size_t cut = std::min(relative.find_first_of("\\/", start), relative.size());
        const std::string part = relative.substr(start, cut - start);
        start = cut + 1;
        if (part.empty())
            continue;
        if (part == "." || part == "..")
            return {};
        const std::string base = path == "/" ? path : path + "/";
        std::string found;
        // An exact name that exists but is neither file nor folder is still taken here and then
        // refused below, so no entry differing in case stands in for it.
        if (KindInside(base + part, root) != EntryKind::Missing) {
            found = part;
        } else {
            for (const LocalEntry& e : ListLocal(base, "*", root)) {
                if (SameIgnoringCase(e.name, part)) {
                    found = e.name;
                    break;
                }
            }
        }
        if (found.empty())
            return {};
        const EntryKind kind = KindInside(base + found, root);
        if (kind != EntryKind::File && kind != EntryKind::Folder)
            return {};
        path = base + found;
    }
    return path;
}

std::string AfterLastSeparator(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

// Either kind of separator counts as present, so a folder ending in a backslash keeps it even when
// '/' is asked for. An empty folder becomes the separator alone.
std::string WithTrailing(const std::string& folder, char separator)
{
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        return folder;
    return folder + separator;
}

std::string LocalSubFolder(const std::string& folder, const std::string& subFolder)
{
    std::string sub = subFolder;
    std::replace(sub.begin(), sub.end(), '\\', '/');
    while (!sub.empty() && sub.front() == '/')
        sub.erase(sub.begin());
    return WithTrailing(WithTrailing(folder, '/') + sub, '/');
}

// ---- target search --------------------------------------------------------------------------

bool DeviceInstaller::FindTarget(const std::string& marker, const std::string& subFolder, int familyCode)
{
    WaitWindow wait;
    wait.Show();
    // Set before the search: it tells that the source folder is filled in, not that a target was
    // found. The return value tells that.
    configured = true;
    targetFolder1 = marker;
    sourceFolder = LocalSubFolder(SyncToolSettings::ProgramFolder(), subFolder);
    switch (familyCode) {
    case kVestrel:
        return FindVestrel();
    case kNavman:
        return FindNavman(marker);
    case kFolder:
        return true;
    default:
        return false;
    }
}

// Takes the first folder on the device that holds Poi.cfg and derives every other path from it.
// With "\SDMMC\Europe" the category file is "\SDMMC\Europe\Poi\poi.pc", *.qvf files go to
// "\SDMMC\Europe\MapRegions" and *.png files to "\SDMMC\Europe\Poi\vestrel".
bool DeviceInstaller::FindVestrel()
{
    if (!Load() || !Connect(kAnswerMs))
        return false;
    const std::vector<std::string> required = {"Poi.cfg"};
    std::vector<std::string> results;
    if (!SearchDevice("\\", {""}, &required, results, false) || results.empty())
        return false;
    const std::string r = results.front();
    deviceFileA = r + "\\poi.cfg";
    connected = true;
    // Poi.cfg alone is not enough: without poi.pc the search fails and connected is taken back.
    if (!DeviceFileExists(r + "\\Poi\\poi.pc")) {
        connected = false;
        return false;
    }
    deviceFileB = r + "\\Poi\\poi.pc";
    deviceLayerFolder = r + "\\Res\\";
    targetFolder1 = r + "\\MapRegions";
    targetFolder2 = r + "\\Poi\\vestrel";
    mask1 = "*.qvf";
    mask2 = "*.png";
    twoCopySets = true;
    connected = true;
    return true;
}

// The device is accepted only when both curmaps.xml and poitypes.xml turn up; both copy sets then
// share its MyPOI folder. If either is missing or no device answers, the cards are searched.
bool DeviceInstaller::FindNavman(const std::string& marker)
{
    targetFolder2 = marker;
    mask1 = "*.map";
    mask2 = "*.bm";
    twoCopySets = true;
    if (Load() && Connect(kAnswerMs)) {
        const std::vector<std::string> curmaps = {"curmaps.xml"};
        const std::vector<std::string> poitypes = {"poitypes.xml"};
        std::vector<std::string> navman;
        std::vector<std::string> userData;
        if (SearchDevice("\\", {"Navman"}, &curmaps, navman, false) &&
            SearchDevice("\\", {"SmartST_CE\\UserData"}, &poitypes, userData, false) && !navman.empty() &&
            !userData.empty()) {
            targetFolder1 = navman.front() + "\\MyPOI";
            targetFolder2 = targetFolder1;
            deviceFileA = navman.front() + "\\custompoi.xml";
            deviceFileB = userData.front() + "\\poitypes.xml";
            connected = true;
            return true;
        }
    }
    std::vector<std::string> results;
    if (FindOnRemovableDrives("\\", {marker}, nullptr, results, false)) {
        connected = false;
        return true;
    }
    return false;
}

// Tries the patterns in the given order on each card and leaves a card at the first one that
// succeeds. Without collectAll the first card with a hit ends the whole search.
bool DeviceInstaller::FindOnRemovableDrives(const std::string& root, const std::vector<std::string>& patterns,
                                            const std::vector<std::string>* required, std::vector<std::string>& results,
                                            bool collectAll)
{
    results.clear();
    std::vector<std::string> drives;
    ListRemovableDrives(drives);
    bool found = false;
    for (const std::string& drive : drives) {
        // Set here so that links are bounded by the whole card, even when the search starts in a
        // folder below it.
        m_searchRoot = RealPath(drive);
        std::string start = drive;
        std::string below = root;
        std::replace(below.begin(), below.end(), '\\', '/');
        while (!below.empty() && below.front() == '/')
            below.erase(below.begin());
        if (!below.empty()) {
            start = ResolveLocal(drive, below);
            // A card without the start folder is passed over, not treated as a failure.
            if (start.empty())
                continue;
            start = WithTrailing(start, '/');
        }
        bool driveFound = false;
        for (const std::string& pattern : patterns) {
            if (SearchLocalFolder(start, pattern, required, results, collectAll)) {
                driveFound = true;
                break;
            }
        }
        found = found || driveFound;
        if (driveFound && !collectAll)
            break;
    }
    m_searchRoot.clear();
    // With collectAll, SearchLocalFolder returns true only for a match in its start folder itself,
    // so hits further down show only in results.
    if (collectAll && !results.empty())
        found = true;
    return found;
}

// Tests this folder first and goes into its sub-folders only when it does not match or collectAll
// is set. The folder's own hit is added after those from below, so with collectAll deeper folders
// come first in results. Without collectAll the first hit ends the search at every level.
bool DeviceInstaller::SearchLocalFolder(const std::string& folder, const std::string& pattern,
                                        const std::vector<std::string>* required, std::vector<std::string>& results,
                                        bool collectAll)
{
    // A search started here (not from FindOnRemovableDrives) is bounded by its first folder.
    const bool outermost = m_searchRoot.empty();
    if (outermost)
        m_searchRoot = RealPath(folder);
    const std::string root = m_searchRoot;
    bool match = true;
    if (required && !required->empty()) {
        for (const std::string& name : *required) {
            // Required files are looked for below the pattern: "Navman" and "curmaps.xml" give
            // "Navman\curmaps.xml".
            const std::string relative = pattern.empty() ? name : pattern + "\\" + name;
            if (!LocalPathExists(folder, relative)) {
                match = false;
                break;
            }
        }
    } else {
        match = LocalPathExists(folder, pattern);
    }
    bool stop = false;
    if (!match || collectAll) {
        for (const LocalEntry& e : ListLocal(folder, "*.*", root)) {
            if (e.kind != EntryKind::Folder)
                continue;
            if (SearchLocalFolder(folder + e.name + "/", pattern, required, results, collectAll) && !collectAll) {
                stop = true;
                break;
            }
        }
    }
    if (match) {
        // ResolveLocal returns the spelling found on the card, so the pattern "navman" can give a
        // path ending in "Navman".
        std::string path = pattern.empty() ? folder : ResolveLocal(folder, pattern);
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        results.push_back(path);
        stop = true;
    }
    // Only the outermost call clears the boundary. If an inner call did, the next sibling folder
    // would take itself as the root.
    if (outermost)
        m_searchRoot.clear();
    return stop;
}

bool DeviceInstaller::ListRemovableDrives(std::vector<std::string>& drives)
{
    drives = SyncToolSettings::MediaFolders();
    return !drives.empty();
}

bool DeviceInstaller::LocalPathExists(const std::string& folder, const std::string& name)
{
    return !ResolveLocal(folder, name).empty();
}

// Connects before initialising, and true means that an initialisation is in force which the caller
// must end. On false there is none to end.
bool DeviceInstaller::BeginDeviceInstall(WaitWindow& wait)
{
    if (!configured || !connected)
        return false;
    wait.Show();
    return Connect(kAnswerMs) && CeRapiInit() >= 0;
}

// ---- copies ---------------------------------------------------------------------------------

bool DeviceInstaller::CopyToTarget()
{
    if (!configured)
        return false;
    if (connected) {
        bool ok = CopyToDevice(sourceFolder, WithTrailing(targetFolder1, '\\'), mask1);
        // The second set starts only after the first has succeeded; a first set without any file
        // therefore ends the copy as well.
        if (ok && twoCopySets)
            ok = CopyToDevice(sourceFolder, WithTrailing(targetFolder2, '\\'), mask2);
        return ok;
    }
    bool ok = CopyTreeWithProgress(sourceFolder, WithTrailing(targetFolder1, '/'), mask1);
    if (ok && twoCopySets)
        ok = CopyTreeWithProgress(sourceFolder, WithTrailing(targetFolder2, '/'), mask2);
    return ok;
}

// Ignores the masks and the connected flag: the copy is local and takes the source folder as a
// whole.
bool DeviceInstaller::CopyPoisToFolder(const std::string& folder)
{
    if (!configured)
        return false;
    return CopyTreeWithProgress(sourceFolder, WithTrailing(folder, '/'), "*.*");
}

bool DeviceInstaller::CopyToDevice(const std::string& sourceFolder, const std::string& targetFolder,
                                   const std::string& mask)
{
    if (!Connect(kAnswerMs))
        return false;
    // From here on every path must reach CeRapiUninit below, so later failures are kept in ok
    // instead of returning early.
    if (CeRapiInit() < 0)
        return false;
    std::vector<std::string> sources;
    std::vector<std::string> targets;
    CollectDeviceCopyList(sourceFolder, targetFolder, sources, targets, mask);
    // An empty list is a failure, though the target folder has been requested on the device by
    // then.
    bool ok = !sources.empty();
    if (ok) {
        ProgressWindow progress;
        progress.Show(static_cast<int>(sources.size()));
        for (size_t i = 0; i < sources.size() && ok; ++i) {
            progress.SetPos(static_cast<int>(i + 1));
            progress.SetText("Kopiere\n" + AfterLastSeparator(sources[i]));
            // A file that does not reach the device fails the installation.
            ok = CopyFileToDevice(sources[i], targets[i]);
        }
        progress.Hide();
    }
    CeRapiUninit();
    return ok;
}

// Appends to sources and targets without clearing them; equal positions belong together, and
// CopyToDevice relies on that. Folders are created from the top down, each before anything inside
// it is listed.
void DeviceInstaller::CollectDeviceCopyList(const std::string& sourceFolder, const std::string& targetFolder,
                                            std::vector<std::string>& sources, std::vector<std::string>& targets,
                                            const std::string& mask)
{
    CeCreateDirectory(targetFolder);
    const std::string source = WithTrailing(sourceFolder, '/');
    const std::string target = WithTrailing(targetFolder, '\\');
    // The source folder's own real path bounds the links taken, also in its sub-folders.
    struct Walk {
        DeviceInstaller& self;
        std::vector<std::string>& sources;
        std::vector<std::string>& targets;
        std::string root;
        void Run(const std::string& from, const std::string& to, const std::string& mask)
        {
            // The mask applies to folder names too, so at the top level a sub-folder is entered
            // only if its own name matches. Below that everything is taken: "icons/a.png" under
            // the source becomes "icons\a.png" under the target.
            for (const LocalEntry& e : ListLocal(from, mask, root)) {
                if (e.kind == EntryKind::Folder) {
                    self.CeCreateDirectory(to + e.name + "\\");
                    Run(from + e.name + "/", to + e.name + "\\", "*.*");
                } else {
                    sources.push_back(from + e.name);
                    targets.push_back(to + e.name);
                }
            }
        }
    } walk{*this, sources, targets, RealPath(source)};
    walk.Run(source, target, mask);
}

} // namespace SyncTool
