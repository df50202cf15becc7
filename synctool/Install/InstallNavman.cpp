// Navman: the tables become SmartST maps (the SmartST POI compiler, an outside program), go into
// the device's "MyPOI" folder and are registered in the device's custom-POI and POI type files.
#include "Platform/SettingsStore.h"
#include "VyCommon/Strings/Latin1.h"
#include "synctool/Common/SyncToolSettings.h"
#include "synctool/FileUtils.h"
#include "synctool/Install/DeviceInstaller.h"
#include "synctool/Install/Installers.h"
#include "synctool/SyncUi.h"

#include <sys/stat.h>
#include <unistd.h>

namespace SyncTool {

namespace {

const char* const kDefaultCustomPoi =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><curmaps "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation=\"curmaps.xsd\">"
    "<continentcollection class=\"ContinentCollection\"><continent class=\"Continent\"><name>world</name>"
    "<forceload>1</forceload><mapcollection class=\"GenericMapCollection\"><item class=\"DCACollection\">"
    "<name>Customer Data</name></item></mapcollection></continent></continentcollection></curmaps>";
const char* const kCustomAnchor = "<name>Customer Data</name>";
const char* const kTypeAnchor = "<poitypes class=\"POITypeCollection\">";
const char* const kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// The install location is read into a buffer of this many bytes, its terminating zero included.
constexpr size_t kInstallLocationBytes = 2048;

std::string BaseName(const std::string& fileName)
{
    const size_t dot = fileName.find_last_of('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

std::string WithoutExtension(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path : path.substr(0, dot);
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

} // namespace

std::string Latin1ToUtf8(const std::string& text, bool withBom)
{
    // Windows-1252 at 0x80..0x9F; its five unassigned bytes stand for the control codes U+0081 and so on.
    static const uint16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(text.size() * 2 + 3);
    if (withBom)
        out += "\xEF\xBB\xBF";
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const uint32_t code = c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

std::string XmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string AsUtf8(const std::string& text)
{
    return IsValidUtf8(text) ? text : Latin1ToUtf8(text, false);
}

std::string FindSmartStInstallDir()
{
    // Read only: looking for the installation never makes a key.
    const SettingsStore& store = SettingsStore::Instance();
    const std::string uninstall = LocalMachineKey(kUninstallKey);
    for (const std::string& name : store.SubKeyNames(uninstall)) {
        const std::string key = uninstall + "\\" + name;
        for (const std::string& value : store.ValueNames(key)) {
            std::string shown;
            if (value != "DisplayName" || !store.QueryString(key, value, shown) ||
                shown.find("Navman") == std::string::npos)
                continue;
            std::string location;
            if (store.QueryString(key, "InstallLocation", location) && location.size() + 1 <= kInstallLocationBytes)
                return location;
        }
    }
    return "error";
}

bool RunSmartStPoiCompiler(const std::string& folder, const std::string& smartStFolder,
                           std::vector<std::string>* failed)
{
    std::vector<std::string> ascPaths, ascNames, bmpPaths, bmpNames;
    FindFilesRecursive(folder, ascPaths, ascNames, "*.asc");
    FindFilesRecursive(folder, bmpPaths, bmpNames, "*.bmp");
    if (ascPaths.empty())
        return false;
    // Each table's bitmap is the ".bmp" file of the same name beside it.
    std::vector<std::string> bitmaps;
    for (const std::string& asc : ascPaths) {
        const std::string stem = WithoutExtension(asc);
        std::string bitmap;
        for (const std::string& bmp : bmpPaths) {
            if (WithoutExtension(bmp) == stem) {
                bitmap = bmp;
                break;
            }
        }
        if (bitmap.empty())
            return false;
        bitmaps.push_back(bitmap);
    }
    ProgressWindow progress;
    progress.Show(static_cast<int>(ascPaths.size()));
    const std::string program = WithTrailing(smartStFolder, '/') + "poicompiler.exe";
    const std::string workingFolder = SyncToolSettings::ProgramFolder();
    for (size_t i = 0; i < ascPaths.size(); ++i) {
        progress.SetPos(static_cast<int>(i + 1));
        progress.SetText("Konvertiere\n" + BaseName(ascNames[i]));
        // Files of an earlier run must not pass for this run's.
        const std::string stem = WithoutExtension(ascPaths[i]);
        const std::string made[] = {stem + ".map", stem + ".bm"};
        for (const std::string& file : made)
            ::unlink(file.c_str());
        if (!StartableProgram(program) ||
            !ProcessRunner(program, {ascPaths[i], "app", "bitmap=" + bitmaps[i]}, workingFolder))
            return false;
        // The compiler's exit codes mean nothing: the table has its map when both files are there.
        bool complete = true;
        for (const std::string& file : made) {
            struct stat st {};
            complete = complete && ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
        }
        if (!complete) {
            for (const std::string& file : made)
                ::unlink(file.c_str());
            if (failed)
                failed->push_back(BaseName(ascNames[i]));
        }
    }
    return true;
}

bool DeviceInstaller::InstallNavmanFiles()
{
    WaitWindow wait;
    if (!BeginDeviceInstall(wait))
        return false;
    DeviceSession session{*this};
    // The tables the compiler made no map of are named however the installation ends.
    std::vector<std::string> notMade;
    const bool installed = InstallNavmanMaps(wait, notMade);
    wait.Hide();
    if (!notMade.empty())
        ShowNotice(NamesNotice(notMade.size() == 1 ? "Für diese Tabelle konnte keine Karte erstellt werden, sie wurde "
                                                     "nicht auf dem Gerät eingetragen:\n"
                                                   : "Für diese Tabellen konnten keine Karten erstellt werden, sie "
                                                     "wurden nicht auf dem Gerät eingetragen:\n",
                               notMade));
    return installed && notMade.empty();
}

bool DeviceInstaller::InstallNavmanMaps(WaitWindow& wait, std::vector<std::string>& notMade)
{
    // Both files and both anchors first: nothing is compiled or copied for a device whose files
    // cannot take the new maps.
    std::string custom;
    std::string customBefore; // the bytes as read, to put back when the second file fails
    std::string types;
    bool customMissing = false;
    bool ok = true;
    if (ReadDeviceFile(deviceFileA, custom)) {
        customBefore = custom;
    } else {
        // Only a missing file is made anew; one that is there but cannot be read keeps its maps.
        customMissing = !DevicePathExists(deviceFileA);
        ok = customMissing;
        custom = kDefaultCustomPoi;
    }
    ok = ReadDeviceFile(deviceFileB, types) && ok;
    // The files are UTF-8; one written by another program in an 8-bit code becomes UTF-8 here.
    custom = AsUtf8(custom);
    types = AsUtf8(types);
    size_t a = std::string::npos;
    size_t b = std::string::npos;
    if (ok) {
        a = custom.find(kCustomAnchor);
        b = types.find(kTypeAnchor);
        ok = a != std::string::npos && b != std::string::npos;
    }
    wait.Hide();

    if (ok) {
        const std::string smartSt = FindSmartStInstallDir();
        if (smartSt == "error") {
            ShowNotice(InstallTexts::SmartStMissing);
            ok = false;
        } else {
            ok = RunSmartStPoiCompiler(sourceFolder, smartSt, &notMade);
        }
    }
    if (ok)
        ok = CopyToTarget();
    wait.Show();
    if (!ok)
        return false;

    std::vector<std::string> mapPaths, mapNames;
    FindFilesRecursive(sourceFolder, mapPaths, mapNames, "*.map");
    if (mapPaths.empty())
        return false;
    a += std::string(kCustomAnchor).size();
    b += std::string(kTypeAnchor).size();
    std::string entries;
    std::string typeEntries;
    for (const std::string& file : mapNames) {
        const std::string name = XmlEscaped(AsUtf8(BaseName(file)));
        // Registered already: the same name entry after the anchor (or earlier in this run).
        const std::string nameEntry = "<name>" + name + "</name>";
        if (custom.find(nameEntry, a) != std::string::npos || entries.find(nameEntry) != std::string::npos)
            continue;
        std::string entry = "<dca class=\"DCA\"><name>##NAME##</name><maps class=\"MapCollection\"><map "
                            "class=\"Map\"><type>POIMap</type><name>MyPOI\\##FILENAME##</name><bitmap>MyPOI\\"
                            "##BITMAPNAME##</bitmap></map></maps></dca>";
        ReplaceAll(entry, "##NAME##", name);
        ReplaceAll(entry, "##FILENAME##", name + ".map");
        ReplaceAll(entry, "##BITMAPNAME##", name + ".bm");
        entries += entry;
        std::string typeEntry =
            "<poitype class=\"POIType\"><name>##NAME##</name><category></category><enabled>true</enabled></poitype>";
        ReplaceAll(typeEntry, "##NAME##", name);
        typeEntries += typeEntry;
    }
    // A file made from the template starts with a byte-order mark; a file read keeps its start.
    const std::string newCustom =
        (customMissing ? "\xEF\xBB\xBF" : "") + custom.substr(0, a) + entries + custom.substr(a);
    const std::string newTypes = types.substr(0, b) + typeEntries + types.substr(b);
    if (!WriteDeviceFile(deviceFileA, newCustom.data(), newCustom.size()))
        return false;
    if (WriteDeviceFile(deviceFileB, newTypes.data(), newTypes.size()))
        return true;
    // The two files name the same maps: without the second, the first goes back to what it was.
    if (customMissing)
        CeDeleteFile(deviceFileA);
    else
        WriteDeviceFile(deviceFileA, customBefore.data(), customBefore.size());
    return false;
}

void InstallNavman(std::shared_ptr<CeTransport> device)
{
    std::unique_ptr<DeviceInstaller> installer =
        device ? std::make_unique<DeviceInstaller>(device) : std::make_unique<DeviceInstaller>();
    switch (RunInstallFrame(*installer, "Navman\\MyPOI", "pois\\", DeviceInstaller::kNavman)) {
    case InstallFrame::Declined:
    case InstallFrame::Cancelled:
        return;
    case InstallFrame::Found:
        ShowTransferResult(installer->InstallNavmanFiles());
        return;
    case InstallFrame::Browse:
        break;
    }
    const std::string folder = BrowseForFolder(InstallTexts::NoDevicePrompt);
    if (folder == "error" || folder.empty())
        return;
    SaveToChosenFolder(*installer, folder, &InstallTexts::NavmanSaved);
}

} // namespace SyncTool
