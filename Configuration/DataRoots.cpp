/*
 * Turns the name of an installation setting into a path. Resolve reads the setting, with the
 * built-in default standing in for a missing one, and ResolvePath puts DataRoot in front if the
 * result is relative. The store is asked on each call, and no result is kept here.
 */
#include "Configuration/DataRoots.h"

#include <cstring>

#include "Platform/SettingsStore.h"

namespace DataRoots {

const char* const kSettingsKey = "Software\\Tolvane\\QVFCreator\\Paths";
const char* const kDataRoot = "DataRoot";
const char* const kTmcDataRoot = "TmcDataRoot";
const char* const kBorderDbFolder = "BorderDbFolder";
const char* const kBorderDbFallbackFolder = "BorderDbFallbackFolder";
const char* const kPhonemDataRoot = "PhonemDataRoot";
const char* const kPostalCodeFolder = "PostalCodeFolder";
const char* const kHotelPropertyFile = "HotelPropertyFile";
const char* const kPublicTrafficFile = "PublicTrafficFile";

namespace {

// Holds the address of the name constant, so DefaultOf has to dereference it to reach the text.
struct Default {
    const char* const* name;
    const char* value;
};

const Default kDefaults[] = {
    {&kTmcDataRoot, "work\\Celdrith\\"},
    {&kBorderDbFolder, "work\\Celdrith\\BorderDB\\"},
    {&kBorderDbFallbackFolder, "fallback\\work\\Celdrith\\BorderDB\\"},
    {&kPhonemDataRoot, "extern\\Navteq\\2007Q1\\MapVoiceData\\"},
    {&kPostalCodeFolder, "extern\\Navteq\\2006Q4\\Europe\\PostalCodes\\"},
    {&kHotelPropertyFile, "extern\\Innvia\\properties.xml"},
    {&kPublicTrafficFile, "extern\\Vestrel\\publictraffic.xml"},
};

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Any second character ':' counts as a drive, so "c:x" is absolute too; an empty path is relative.
bool IsAbsolute(const std::string& p)
{
    return !p.empty() && (IsSeparator(p[0]) || (p.size() > 1 && p[1] == ':'));
}

} // namespace

std::string DataRoot()
{
    std::string root = SettingsStore::Instance().GetString(kSettingsKey, kDataRoot, "");
    // An empty root must stay empty: a separator would turn "work\" into "\work\", which is
    // absolute.
    if (!root.empty() && !IsSeparator(root.back())) {
        root += '\\';
    }
    return root;
}

std::string DefaultOf(const char* valueName)
{
    for (const Default& d : kDefaults) {
        if (std::strcmp(*d.name, valueName) == 0) {
            return d.value;
        }
    }
    return std::string();
}

bool IsAbsolutePath(const std::string& path)
{
    return IsAbsolute(path);
}

std::string ResolvePath(const std::string& path)
{
    // An empty path counts as relative and gives the data root itself.
    return IsAbsolute(path) ? path : DataRoot() + path;
}

std::string Resolve(const char* valueName)
{
    return ResolvePath(SettingsStore::Instance().GetString(kSettingsKey, valueName, DefaultOf(valueName)));
}

} // namespace DataRoots
