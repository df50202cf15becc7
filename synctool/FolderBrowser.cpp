/*
 * Normalises folder text on both sides of a folder dialog: the starting folder loses its trailing
 * separator, the chosen one gains it.
 */
#include "synctool/FolderBrowser.h"

namespace SyncTool {

std::string CleanInitialFolder(std::string folder)
{
    while (!folder.empty() && (folder.back() == ' ' || folder.back() == '\t' || folder.back() == '\r' ||
                               folder.back() == '\n' || folder.back() == '\v' || folder.back() == '\f'))
        folder.pop_back();
    // The size check spares a lone "/"; "/media/" becomes "/media", but "/media//" keeps one
    // slash.
    if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder;
}

std::string FolderChoiceResult(const std::string& chosen)
{
    if (chosen.empty())
        return "error";
    if (chosen.back() == '/')
        return chosen;
    return chosen + "/";
}

} // namespace SyncTool
