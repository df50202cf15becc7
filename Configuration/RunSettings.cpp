/*
 * Carries values from a settings store into the cluster database and export parts of an AppConfig.
 * Apply calls one helper per setting in a fixed order; a helper writes its target, leaves it as it
 * was when the value is absent, or fills reason and returns false. The first false ends the run,
 * so reason tells of one problem only, while values taken before it stay in the config. Relative
 * phoneme files are put below the config's phoneme folder, which must therefore be set before
 * Apply is called.
 */
#include "Configuration/RunSettings.h"

#include <cerrno>
#include <cstdlib>

#include "Configuration/AppConfig.h"
#include "Configuration/DataRoots.h"
#include "Platform/SettingsStore.h"

namespace RunSettings {

const char* const kClusterDbKey = "Software\\Tolvane\\QVFCreator\\ClusterDbConfig";
const char* const kPhonemFilesKey = "Software\\Tolvane\\QVFCreator\\ClusterDbConfig\\PhonemFiles";
const char* const kExportKey = "Software\\Tolvane\\QVFCreator\\ExportConfig";

namespace {

std::string Where(const char* key, const std::string& name)
{
    return "[" + std::string(key) + "] " + name;
}

// A line of the settings file that gives the value in no form the store reads (a switch
// "dword:yes", a file without "sz:"): the value would be taken as missing, its default used.
bool Unreadable(const SettingsStore& store, const char* key, const std::string& name, std::string& reason)
{
    std::string text;
    if (!store.UnreadableValue(key, name, text))
        return false;
    reason = Where(key, name) + " is '" + text + "', neither dword:NUMBER nor sz:TEXT";
    return true;
}

// A switch: 0 off, anything else on; untouched when absent.
bool Switch(const SettingsStore& store, const char* key, const char* name, bool& value, std::string& reason)
{
    if (Unreadable(store, key, name, reason))
        return false;
    switch (store.QueryType(key, name)) {
    case SettingsStore::ValueType::None:
        return true;
    case SettingsStore::ValueType::Dword: {
        uint32_t v = 0;
        store.QueryDword(key, name, v);
        value = v != 0;
        return true;
    }
    case SettingsStore::ValueType::String:
        break;
    }
    reason = Where(key, name) + " is a text; a switch is dword:0 or dword:1";
    return false;
}

// A file: a non-empty text, resolved below the data root; untouched when absent.
bool FileValue(const SettingsStore& store, const char* key, const char* name, MrString& value, std::string& reason)
{
    if (Unreadable(store, key, name, reason))
        return false;
    if (store.QueryType(key, name) == SettingsStore::ValueType::None)
        return true;
    std::string text;
    // An empty text is refused as well: only leaving the value out keeps the present path.
    if (!store.QueryString(key, name, text) || text.empty()) {
        reason = Where(key, name) + " names no file (a file is sz:PATH)";
        return false;
    }
    value = MrString(DataRoots::ResolvePath(text).c_str());
    return true;
}

// Reads one file list per country id. Lists stored before a bad value is met stay in cluster.
bool PhonemFiles(const SettingsStore& store, ClusterDbConfig& cluster, std::string& reason)
{
    // Put before relative names as it stands; no separator is added between folder and file.
    const std::string root = cluster.GetPhonemFolder().c_str();
    // Runs before the loop that stores lists, so an unreadable line ends the step with cluster
    // still unchanged.
    for (const std::string& name : store.UnreadableNames(kPhonemFilesKey))
        if (Unreadable(store, kPhonemFilesKey, name, reason))
            return false;
    for (const std::string& name : store.ValueNames(kPhonemFilesKey)) {
        char* end = nullptr;
        errno = 0;
        const long id = std::strtol(name.c_str(), &end, 10);
        // The whole name must be a number: "12a" stops at the 'a' and is refused. An empty name
        // needs its own test, as strtol would give 0 with end at the terminator.
        if (name.empty() || *end != '\0' || errno != 0 || id < 0 || id > 255) {
            reason = Where(kPhonemFilesKey, name) + ": the value's name is the internal country id, 0 to 255";
            return false;
        }
        std::string text;
        if (!store.QueryString(kPhonemFilesKey, name, text)) {
            reason = Where(kPhonemFilesKey, name) + " is no text (the files are sz:FILE;FILE...)";
            return false;
        }
        VyArray<VyString> files;
        size_t at = 0;
        // Empty pieces are skipped: "a.xml;;b.xml" (12 characters) is cut at 5, 6 and 12 and gives
        // two files. The last piece sets at to size + 1, which ends the loop.
        while (at <= text.size()) {
            size_t end = text.find(';', at);
            if (end == std::string::npos)
                end = text.size();
            const std::string file = text.substr(at, end - at);
            if (!file.empty())
                files.Add(VyString((DataRoots::IsAbsolutePath(file) ? file : root + file).c_str()));
            at = end + 1;
        }
        if (files.GetSize() == 0) {
            reason = Where(kPhonemFilesKey, name) + " names no file";
            return false;
        }
        // The cast loses nothing, as id was checked to be 0 to 255.
        cluster.SetPhonemFiles(uint8_t(id), files);
        // Set only once a list was accepted; without any values the flag keeps its former state.
        cluster.m_phonemFilesNamed = true;
    }
    return true;
}

} // namespace

bool Apply(const SettingsStore& store, AppConfig& config, std::string& reason)
{
    ClusterDbConfig& cluster = config.GetClusterDbConfig();
    ExportConfig& exp = config.GetExportConfig();
    // File values are checked even when their switch is off, so a bad path entry still makes Apply
    // fail.
    return Switch(store, kClusterDbKey, "use_postal_codes_NL", cluster.use_postal_codes_NL, reason) &&
           FileValue(store, kClusterDbKey, "PostalCodeFileNL", cluster.m_postalCodeFileNL, reason) &&
           Switch(store, kClusterDbKey, "use_postal_codes_UK", cluster.use_postal_codes_UK, reason) &&
           FileValue(store, kClusterDbKey, "PostalCodeFileGB", cluster.m_postalCodeFileUK, reason) &&
           FileValue(store, kClusterDbKey, "PostalCodeFileNI", cluster.m_postalCodeFileNI, reason) &&
           Switch(store, kClusterDbKey, "phonemes", cluster.phonemes, reason) && PhonemFiles(store, cluster, reason) &&
           Switch(store, kExportKey, "ExtendedZipsOfGreatBritain", exp.m_extendedZipsOfGreatBritain, reason);
}

} // namespace RunSettings
