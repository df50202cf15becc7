/*
 * Reads each setting from the store at the moment it is asked for, caching nothing here, and fills
 * in a default where there is one. The program folder and the card folders are also given a
 * trailing '/', so callers can append names directly. The default log file is built on the program
 * folder and therefore moves with it.
 */
#include "synctool/Common/SyncToolSettings.h"

#include "Platform/Platform.h"
#include "Platform/SettingsStore.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace SyncToolSettings {

namespace {

std::string Text(const char* name)
{
    return SettingsStore::Instance().GetString(kKey, name, "");
}

} // namespace

std::string ProgramFolder()
{
    std::string folder = Text("ProgramFolder");
    if (folder.empty()) {
        const std::string data = Platform::GetEnv("XDG_DATA_HOME");
        if (!data.empty())
            folder = data + "/tarvixsynctool";
        else
            folder = Platform::GetEnv("HOME") + "/.local/share/tarvixsynctool";
    }
    // back() needs a text that is not empty, which the defaults ensure: even without HOME the
    // folder is "/.local/share/tarvixsynctool".
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::string PoiServiceHost()
{
    return Text("PoiServiceHost");
}
std::string AltProviderHost()
{
    return Text("AltProviderHost");
}
std::string LookupUrl()
{
    return Text("LookupUrl");
}
std::string CaFile()
{
    return Text("CaFile");
}
uint32_t MaxTextBytes()
{
    return SettingsStore::Instance().GetDword(kKey, "MaxTextBytes", 16u << 20);
}
uint32_t MaxFileBytes()
{
    return SettingsStore::Instance().GetDword(kKey, "MaxFileBytes", 4u << 20);
}
uint32_t StallSeconds()
{
    return SettingsStore::Instance().GetDword(kKey, "StallSeconds", 30);
}
std::string DeviceFolder()
{
    return Text("DeviceFolder");
}

std::vector<std::string> MediaFolders()
{
    std::vector<std::string> listed;
    std::string setting;
    // Once the value is found the default folders are not searched, even if it is empty: it then
    // splits into one empty entry, which is dropped below.
    if (SettingsStore::Instance().QueryString(kKey, "MediaFolders", setting)) {
        size_t start = 0;
        // With '<=' and the cut clamped to the end the last piece is taken too: "a;b" gives "a" at
        // 0 and "b" at 2, then start is 4 and the loop ends.
        while (start <= setting.size()) {
            const size_t cut = std::min(setting.find(';', start), setting.size());
            listed.push_back(setting.substr(start, cut - start));
            start = cut + 1;
        }
    } else {
        const std::string user = Platform::GetEnv("USER");
        for (const char* base : {"/media/", "/run/media/"}) {
            if (user.empty())
                break;
            // The error_code forms keep a missing or unreadable folder from throwing; the loop
            // then simply ends.
            std::error_code ec;
            for (std::filesystem::directory_iterator it(base + user, ec), end; !ec && it != end; it.increment(ec))
                listed.push_back(it->path().string());
        }
    }
    std::vector<std::string> folders;
    for (std::string folder : listed) {
        // lstat follows a link whose name ends in '/', so the slashes must go before the test
        // below; "/" itself is kept.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        struct stat st {};
        // A card is a mounted folder; a link or anything else is left out.
        if (folder.empty() || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        folders.push_back(folder == "/" ? folder : folder + "/");
    }
    // unique drops only neighbours, so the sort must come first; "/a" and "/a/" have become the
    // same entry by now.
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    return folders;
}

std::string LogFile()
{
    const std::string file = Text("LogFile");
    return file.empty() ? ProgramFolder() + "tarvixsynctool.log" : file;
}

std::string PoiLoaderPage()
{
    return SettingsStore::Instance().GetString(kKey, "PoiLoaderPage",
                                               "https://www.garmin.com/de-DE/software/poiloader/");
}

} // namespace SyncToolSettings
