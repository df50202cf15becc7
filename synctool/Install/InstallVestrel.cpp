// Vestrel: the tables become QVF map files made by one of the two compilers the tool carries,
// are registered in the device's poi.cfg, poi.pc and layer files and copied with their icons.
#include "Platform/LocalFiles.h"
#include "synctool/Common/SyncToolSettings.h"
#include "synctool/FileUtils.h"
#include "synctool/IniFile.h"
#include "synctool/Install/DeviceInstaller.h"
#include "synctool/Install/Installers.h"
#include "synctool/Install/VestrelFiles.h"
#include "synctool/SyncUi.h"
#include "synctool/TextFile.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace SyncTool {

namespace {

const char* const kCategories = "[PoiCategories]";
const char* const kCategoryPrefix = "PoiCategory_";
const char* const kOwnRadius = "; 30km";
const char* const kOwnQvfName = "; Ostrevo";
const char* const kTypesAnchor = "<types>";
const char* const kTypeEnd = "</type>";
const char* const kNoTempFolder = "Temporäres Verzeichnis konnte nicht gefunden werden: TMP %i";
const char* const kNoResource = "Schwerer Fehler beim Nutzen der internen Resourcen! Konnte Datei nicht schreiben!";
// Before the names of the tables the device's category files did not take.
const char* const kNotRegistered =
    "Diese Tabellen wurden nicht auf dem Gerät eingetragen (ihr Name ist dort nicht zulässig, oder ihre Karte "
    "konnte nicht erstellt werden):\n";
// Before the names of tables not installed whose earlier category had to go all the same.
const char* const kEarlierRemoved =
    "Diese Tabellen wurden nicht installiert, und ihre bisherigen Daten wurden vom Gerät entfernt (ihr "
    "Kategoriecode gehört jetzt einer anderen Tabelle):\n";
constexpr int kOwnCodes = 9000;

std::string Section(const std::string& name)
{
    return "[" + name + "]";
}

std::string LayerFileName(const std::string& language)
{
    return "QN.PoiLayer." + language + ".resource";
}

std::string LayerKey(const std::string& name)
{
    return "PoiLayer" + name + "\t" + name;
}

std::string OpeningLine(const std::string& code)
{
    return "<type id=\"" + code + "\">";
}

std::string VestrelBaseName(const std::string& fileName)
{
    const size_t dot = fileName.find_last_of('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

// The whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    SyncFile file;
    if (!file.Open(path, SyncFile::Mode::Read))
        return false;
    char buffer[65536];
    size_t got = 0;
    while ((got = file.Read(buffer, sizeof buffer)) > 0)
        bytes.append(buffer, got);
    return !file.Failed();
}

// The device matches names without regard to case.
bool SameOnDevice(const std::string& a, const std::string& b)
{
    return QString::fromUtf8(a.c_str()).compare(QString::fromUtf8(b.c_str()), Qt::CaseInsensitive) == 0;
}

bool AnySameOnDevice(const std::vector<std::string>& names, const std::string& name)
{
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameOnDevice(n, name); });
}

bool ControlCharacter(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

// A name that is one file name in the pois folder, whatever the device would make of it.
bool LocalComponent(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The private folder a compiler runs from: made with mode 0700, removed with what is in it.
class CompilerFolder {
public:
    // False (errno set) when there is no temporary folder or no private folder could be made.
    bool Make()
    {
        const std::string temp = TemporaryFolder();
        if (temp.empty()) {
            errno = ENOENT;
            return false;
        }
        std::string pattern = temp + "tarvixsynctool-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            return false;
        path_ = pattern + "/";
        return true;
    }
    const std::string& Path() const { return path_; }
    ~CompilerFolder()
    {
        if (!path_.empty()) {
            DeleteTreeWithProgress(path_ + "*.*", false);
            ::rmdir(path_.c_str());
        }
    }

private:
    std::string path_;
};

enum class CompilerKind { Gui, Console };

bool ConvertCsv(CompilerKind kind, const std::string& folder, const std::string& program,
                std::vector<std::string>* failed)
{
    std::vector<std::string> paths, names;
    FindFilesRecursive(WithTrailing(folder, '/'), paths, names, "*.csv");
    if (paths.empty())
        return false;
    ProgressWindow progress;
    progress.Show(static_cast<int>(paths.size()));
    // The GUI compiler reads its country table beside itself; the console compiler has its own.
    // The table shipped in the program folder's util/ folder, else the one beside this program.
    std::string table;
    if (ReadWholeFile(SyncToolSettings::ProgramFolder() + "util/CountryCode.csv", table) ||
        ReadWholeFile(GetModuleDirectory() + "util/CountryCode.csv", table))
        WriteStringToFile(table, DirectoryOfPath(program) + "CountryCode.csv");
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string base = VestrelBaseName(names[i]);
        const std::string here = DirectoryOfPath(paths[i]);
        progress.SetPos(static_cast<int>(i + 1));
        progress.SetText("Konvertiere\n" + base);
        const std::string map = here + base + ".qvf";
        // A map of an earlier run must not pass for this run's.
        ::unlink(map.c_str());
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        if (kind == CompilerKind::Gui) {
            // The file's own name: the mask matches ".csv" in any letter case.
            arguments = {names[i], base + ".qvf", base + ".txt"};
            environment = {"QT_QPA_PLATFORM=offscreen"};
        } else {
            arguments = {"-i", paths[i], "-o", map, "-w", "0"};
        }
        int status = -1;
        if (!RunProgram(program, arguments, here, environment, status))
            return false;
        struct stat st {};
        const bool made = ::stat(map.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
        if (status != 0 || !made) {
            ::unlink(map.c_str());
            if (failed)
                failed->push_back(base);
        }
    }
    return true;
}

// The device file fetched into the pois folder and read; false when it could not be fetched.
bool FetchDeviceFile(RapiLibrary& rapi, const std::string& devicePath, const std::string& localPath, std::string& text)
{
    text.clear();
    return rapi.DownloadDeviceFile(devicePath, localPath) && ReadWholeFile(localPath, text);
}

void RemoveCategoryBlock(std::string& categories, const std::string& code)
{
    const size_t start = categories.find(OpeningLine(code));
    if (start == std::string::npos)
        return;
    const size_t end = categories.find(kTypeEnd, start);
    if (end == std::string::npos)
        return;
    categories.erase(start, end + std::string(kTypeEnd).size() - start);
}

} // namespace

const std::vector<std::string>& VestrelLayerLanguages()
{
    static const std::vector<std::string> languages = {"de", "dk", "en", "es", "fr", "it", "nl", "no", "pt", "sv"};
    return languages;
}

bool ConvertCsvWithGuiCompiler(const std::string& folder, const std::string& program, std::vector<std::string>* failed)
{
    return ConvertCsv(CompilerKind::Gui, folder, program, failed);
}

bool ConvertCsvWithConsoleCompiler(const std::string& folder, const std::string& program,
                                   std::vector<std::string>* failed)
{
    return ConvertCsv(CompilerKind::Console, folder, program, failed);
}

std::string ReadLocalFileToString(const std::string& path)
{
    std::string text;
    if (!ReadWholeFile(path, text) || text.empty())
        return "error";
    return text;
}

bool WriteStringToFile(const std::string& text, const std::string& path)
{
    return LocalFiles::WriteAtomically(path, text);
}

bool WriteBufferToFile(const char* bytes, size_t length, const std::string& path)
{
    return LocalFiles::WriteAtomically(path, std::string(bytes, length));
}

void RemoveLayerLine(std::string& text, const std::string& name)
{
    if (text == "error")
        return;
    const std::string key = TrimBlanks(LayerKey(name));
    std::string kept;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = TrimBlanks(text.substr(start, end - start));
        if (!line.empty() && line.find(key) == std::string::npos)
            kept += line + "\r\n";
        start = end + 1;
    }
    text = kept;
}

void AppendLayerLine(std::string& text, const std::string& name)
{
    if (text == "error")
        return;
    text += LayerKey(name) + "\r\n";
}

bool UploadLayerFile(const std::string& text, const std::string& localPath, const std::string& devicePath,
                     RapiLibrary& installer)
{
    if (text == "error")
        return true;
    const std::string bytes = AsUtf8(text);
    return WriteBufferToFile(bytes.data(), bytes.size(), localPath) &&
           installer.CopyFileToDevice(localPath, devicePath);
}

std::string VestrelCategoryBlock(const std::string& code, const std::string& name)
{
    return OpeningLine(code) + "\r\n<bitmap>poi\\vestrel\\" + XmlEscaped(name) +
           ".png,0,0,22,22,-8,-8</bitmap>\r\n<zoomlevel min=\"0\" max=\"20\" />\r\n<code agent=\"QVF\">" + code +
           "</code>\r\n</type>";
}

bool InstallableTableName(const std::string& name)
{
    // The section of a table named like the index would be the index itself.
    if (name.empty() || name == "." || name == ".." || TrimBlanks(name) != name || Section(name) == kCategories)
        return false;
    for (char c : name)
        if (ControlCharacter(c) || std::string("[]=;,\"*?<>|:/\\").find(c) != std::string::npos)
            return false;
    return true;
}

bool InstallableTypeCode(const std::string& code)
{
    if (code.empty() || code.size() > 9)
        return false;
    for (char c : code)
        if (c < '0' || c > '9')
            return false;
    return ParseInt(code) >= kOwnCodes;
}

bool SafeDeviceComponent(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (ControlCharacter(c) || std::string("\\/:*?").find(c) != std::string::npos)
            return false;
    return true;
}

struct DeviceInstaller::VestrelCompiler {
    int resource;
    const char* programName;
    bool (*convert)(const std::string& folder, const std::string& program, std::vector<std::string>* failed);
};

bool DeviceInstaller::InstallVestrelV5Files(const std::vector<std::string>& names,
                                            const std::vector<std::string>& typeCodes)
{
    static const VestrelCompiler gui{VestrelResources::kGuiCompiler, "tmptarvix98574.exe", &ConvertCsvWithGuiCompiler};
    return InstallVestrelFiles(gui, names, typeCodes);
}

bool DeviceInstaller::InstallVestrelV6Files(const std::vector<std::string>& names,
                                            const std::vector<std::string>& typeCodes)
{
    static const VestrelCompiler console{VestrelResources::kConsoleCompiler, "tmptarvix98575.exe",
                                         &ConvertCsvWithConsoleCompiler};
    return InstallVestrelFiles(console, names, typeCodes);
}

bool DeviceInstaller::InstallVestrelFiles(const VestrelCompiler& compiler, const std::vector<std::string>& names,
                                          const std::vector<std::string>& typeCodes)
{
    WaitWindow wait;
    if (!BeginDeviceInstall(wait))
        return false;
    DeviceSession session{*this};

    // The compiler lives in a private folder for the conversion only.
    std::vector<std::string> failed;
    {
        CompilerFolder folder;
        if (!folder.Make()) {
            const int error = errno;
            wait.Hide();
            char text[256];
            std::snprintf(text, sizeof text, kNoTempFolder, error);
            ShowMessageBox(text);
            return false;
        }
        const std::string program = folder.Path() + compiler.programName;
        struct stat st {};
        if (!ExtractResourceToFile(VestrelResources::kType, compiler.resource, program) ||
            ::stat(program.c_str(), &st) != 0 || st.st_size == 0 || ::chmod(program.c_str(), 0700) != 0) {
            wait.Hide();
            ShowMessageBox(kNoResource);
            return false;
        }
        wait.Hide();
        if (!compiler.convert(sourceFolder, program, &failed))
            return false;
    }

    // The device's files, as they are now, into the pois folder.
    wait.Show();
    const std::string config = sourceFolder + "poi.cfg";
    std::string categories;
    const bool configRead = DownloadDeviceFile(deviceFileA, config);
    const bool categoriesRead = FetchDeviceFile(*this, deviceFileB, sourceFolder + "poi.pc", categories);
    std::vector<std::string> layers;
    for (const std::string& language : VestrelLayerLanguages()) {
        std::string text;
        if (!FetchDeviceFile(*this, deviceLayerFolder + LayerFileName(language), sourceFolder + LayerFileName(language),
                             text))
            text = "error";
        layers.push_back(text);
    }
    IniFile ini;
    // Without the device's own configuration and categories nothing may be written back.
    if (!configRead || !categoriesRead || !ini.Load(config))
        return false;

    // The tool's categories of earlier runs: code 9000 or more and one of the tool's marks. code
    // and name (trimmed) of key i of the index.
    std::vector<std::string> keys, values;
    ini.GetKeysAndValues(kCategories, &keys, &values);
    auto earlierOwn = [&](size_t i, std::string& codeText, std::string& name) {
        const size_t cut = keys[i].find_last_of('_');
        codeText = cut == std::string::npos ? keys[i] : keys[i].substr(cut + 1);
        if (ParseInt(codeText) < kOwnCodes)
            return false;
        name = TrimBlanks(values[i]);
        const std::string qvfName = ini.GetValue(Section(name), "QvfName");
        const std::string radius = ini.GetValue(Section(name), "SearchRadius");
        return radius.find(kOwnRadius) != std::string::npos || qvfName.find(kOwnQvfName) != std::string::npos;
    };
    std::set<std::string> ownSections;
    for (size_t i = 0; i < keys.size(); ++i) {
        std::string codeText, name;
        if (earlierOwn(i, codeText, name))
            ownSections.insert(Section(name));
    }
    // A section of poi.cfg that is none of the tool's categories (a category of the device or of
    // the user, or a setting) is no table's: the table's keys would go into it, its map over the
    // device's (the device matches file names without regard to case), and a later run would
    // take it for the tool's and remove it.
    const std::vector<std::string> sections = ini.Sections();
    auto foreignSection = [&](const std::string& name) {
        return std::any_of(sections.begin(), sections.end(), [&](const std::string& s) {
            return SameOnDevice(s, Section(name)) && ownSections.count(s) == 0;
        });
    };

    // The tables of this run that get a category: the map was made, the name and code fit.
    bool allTables = failed.empty() && names.size() == typeCodes.size();
    const std::set<std::string> notMade(failed.begin(), failed.end());
    auto registrable = [&](size_t k) {
        return InstallableTableName(names[k]) && InstallableTypeCode(typeCodes[k]) && notMade.count(names[k]) == 0 &&
               !foreignSection(names[k]) && FileExists(sourceFolder, names[k] + ".qvf");
    };
    // The tables this run brings nothing new of: those the download did not deliver and those
    // whose category cannot be made.
    std::set<int> codesTaken;
    std::vector<std::string> installed;
    std::vector<std::string> notInstalled = TablesLeftOut::Tables();
    for (size_t k = 0; k < names.size(); ++k) {
        if (k < typeCodes.size() && registrable(k)) {
            codesTaken.insert(ParseInt(typeCodes[k]));
            installed.push_back(names[k]);
        } else {
            notInstalled.push_back(names[k]);
        }
    }

    // The tool's categories of earlier runs go; their maps and icons only once the device's files
    // no longer name them (below). A table this run brings nothing new of keeps what the device
    // holds of it (category, map and icon), unless a table of this run takes its code.
    std::vector<std::string> earlier;
    std::vector<std::string> displaced;
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string& key = keys[i];
        std::string codeText, name;
        if (!earlierOwn(i, codeText, name))
            continue;
        if (AnySameOnDevice(notInstalled, name) && !AnySameOnDevice(installed, name)) {
            if (codesTaken.count(ParseInt(codeText)) == 0)
                continue;
            displaced.push_back(name);
        }
        // A category named like the index (an earlier version installed such names) has its
        // keys in the index: the index itself stays.
        if (Section(name) != kCategories)
            ini.DeleteSection(Section(name));
        ini.DeleteKey(kCategories, key);
        RemoveCategoryBlock(categories, codeText);
        for (std::string& layer : layers)
            RemoveLayerLine(layer, name);
        // The name comes from the device: it names files there only as one plain component.
        if (SafeDeviceComponent(name))
            earlier.push_back(name);
    }

    // The new categories.
    std::vector<std::string> notRegistered;
    for (size_t k = 0; k < names.size() && k < typeCodes.size(); ++k) {
        const std::string& name = names[k];
        const std::string& code = typeCodes[k];
        if (!registrable(k)) {
            allTables = false;
            notRegistered.push_back(name);
            // Its map and icon stay off the device, also when the device could not hold its name
            // (a name that is no single file name in the pois folder has none there).
            if (LocalComponent(name)) {
                ::unlink((sourceFolder + name + ".qvf").c_str());
                ::unlink((sourceFolder + name + ".png").c_str());
            }
            continue;
        }
        ini.SetValue(kCategories, kCategoryPrefix + code, name);
        ini.SetValue(Section(name), "SearchRadius", "30000");
        ini.SetValue(Section(name), "Visibility", "1");
        ini.SetValue(Section(name), "QvfName", name + ".qvf; Ostrevo");
        const size_t anchor = categories.find(kTypesAnchor);
        if (anchor != std::string::npos)
            categories.insert(anchor + std::string(kTypesAnchor).size(), VestrelCategoryBlock(code, name));
        for (std::string& layer : layers)
            AppendLayerLine(layer, name);
    }

    const std::string editedConfig = sourceFolder + "poi.cfg_2";
    const std::string editedCategories = sourceFolder + "poi.pc_2";
    if (!ini.Save(editedConfig) || !WriteStringToFile(categories, editedCategories))
        return false;
    wait.Hide();
    // The maps and icons this run brings under names the device does not hold yet: a copy or an
    // upload that fails takes them off again, so the device keeps no file its categories do not
    // name. A file of a name the device already holds stays (the device may name it).
    std::vector<std::string> brought;
    {
        std::vector<std::string> sources, targets;
        CollectDeviceCopyList(sourceFolder, WithTrailing(targetFolder1, '\\'), sources, targets, mask1);
        if (twoCopySets)
            CollectDeviceCopyList(sourceFolder, WithTrailing(targetFolder2, '\\'), sources, targets, mask2);
        for (const std::string& target : targets)
            if (!DevicePathExists(target))
                brought.push_back(target);
    }
    // The maps and icons first, so the device's files never name a map that is not there.
    bool ok = CopyToTarget();
    // The device's category files are as they were read (nothing replaced, or all put back).
    bool asRead = true;
    if (ok) {
        wait.Show();
        // The device files that were replaced, each with its copy as read, to put back when a
        // later one does not reach the device: the files name the same categories.
        std::vector<std::pair<std::string, std::string>> replaced;
        auto upload = [&](bool done, const std::string& devicePath, const std::string& asRead) {
            if (done)
                replaced.emplace_back(devicePath, asRead);
            return done;
        };
        ok = upload(CopyFileToDevice(editedConfig, deviceFileA), deviceFileA, config) &&
             upload(CopyFileToDevice(editedCategories, deviceFileB), deviceFileB, sourceFolder + "poi.pc");
        for (size_t i = 0; ok && i < layers.size(); ++i) {
            if (layers[i] == "error")
                continue; // not read from the device: not written to it
            const std::string file = LayerFileName(VestrelLayerLanguages()[i]);
            ok = upload(UploadLayerFile(layers[i], sourceFolder + file + "_2", deviceLayerFolder + file, *this),
                        deviceLayerFolder + file, sourceFolder + file);
        }
        if (!ok)
            for (const auto& [devicePath, copyAsRead] : replaced)
                asRead = CopyFileToDevice(copyAsRead, devicePath) && asRead;
        wait.Hide();
    }
    // Nothing of this run is registered: what it brought goes again. Should a category file not
    // have been put back, it may name the new maps, and they stay.
    if (!ok && asRead)
        for (const std::string& target : brought)
            CeDeleteFile(target);
    // The maps and icons of the earlier categories, unless a table of this run has the name: its
    // files were just copied.
    for (size_t i = 0; ok && i < earlier.size(); ++i) {
        if (AnySameOnDevice(installed, earlier[i]))
            continue;
        CeDeleteFile(WithTrailing(targetFolder1, '\\') + earlier[i] + ".qvf");
        CeDeleteFile(WithTrailing(targetFolder2, '\\') + earlier[i] + ".png");
    }
    if (!notRegistered.empty())
        ShowNotice(NamesNotice(kNotRegistered, notRegistered));
    if (ok && !displaced.empty())
        ShowNotice(NamesNotice(kEarlierRemoved, displaced));
    return ok && allTables;
}

namespace {

void InstallVestrel(bool version6, const std::vector<std::string>& names, const std::vector<std::string>& typeCodes,
                    std::shared_ptr<CeTransport> device)
{
    std::unique_ptr<DeviceInstaller> installer =
        device ? std::make_unique<DeviceInstaller>(device) : std::make_unique<DeviceInstaller>();
    switch (RunInstallFrame(*installer, "", "pois\\", DeviceInstaller::kVestrel)) {
    case InstallFrame::Declined:
    case InstallFrame::Cancelled:
        return;
    case InstallFrame::Found:
        ShowTransferResult(version6 ? installer->InstallVestrelV6Files(names, typeCodes)
                                    : installer->InstallVestrelV5Files(names, typeCodes));
        return;
    case InstallFrame::Browse:
        ShowTransferResult(false);
        return;
    }
}

} // namespace

void InstallVestrelV5(const std::vector<std::string>& names, const std::vector<std::string>& typeCodes,
                      std::shared_ptr<CeTransport> device)
{
    InstallVestrel(false, names, typeCodes, std::move(device));
}

void InstallVestrelV6(const std::vector<std::string>& names, const std::vector<std::string>& typeCodes,
                      std::shared_ptr<CeTransport> device)
{
    InstallVestrel(true, names, typeCodes, std::move(device));
}

} // namespace SyncTool
