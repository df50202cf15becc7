// Settings of the sync tool, kept in the settings store (Platform/SettingsStore.h) under the key
// "Software\Tolvane\TarvixSyncTool". A missing value means the built-in default given here.
//
//     ProgramFolder   sz     the folder that holds sync/ and pois/ (default: the user's data
//                            folder, $XDG_DATA_HOME/tarvixsynctool or ~/.local/share/tarvixsynctool)
//     PoiServiceHost  sz     the default provider of the POI service ("" = no service)
//     AltProviderHost sz     the provider whose scripts end in ".asp" ("" = none)
//     LookupUrl       sz     http(s) URL of the provider lookup script, path "/reqprov.php"
//     CaFile          sz     file of trusted certificate authorities for https ("" = the system's)
//     MaxTextBytes    dword  largest text answer accepted (default 16 MiB)
//     MaxFileBytes    dword  largest downloaded file accepted (default 4 MiB)
//     StallSeconds    dword  a request that receives nothing for this long fails (default 30)
//     DeviceFolder    sz     the local folder that stands for a Windows CE device ("" = none)
//     MediaFolders    sz     the folders of mounted memory cards, separated by ';' (default: the
//                            folders under /media/$USER and /run/media/$USER)
//     PoiLoaderPage   sz     web page where the Garmin POI Loader can be downloaded
//     LogFile         sz     the tool's log (default: tarvixsynctool.log in the program folder),
//                            written anew by every start
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace SyncToolSettings {

inline constexpr const char* kKey = "Software\\Tolvane\\TarvixSyncTool";

// With a trailing '/'.
std::string ProgramFolder();
std::string PoiServiceHost();
std::string AltProviderHost();
std::string LookupUrl();
std::string CaFile();
uint32_t MaxTextBytes();
uint32_t MaxFileBytes();
uint32_t StallSeconds();
std::string DeviceFolder();
// The mounted memory cards: existing folders only, each with a trailing '/', in name order.
std::vector<std::string> MediaFolders();
std::string PoiLoaderPage();
std::string LogFile();

} // namespace SyncToolSettings
