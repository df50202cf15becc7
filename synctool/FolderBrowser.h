// Rules of the folder choice shared by every user interface: how the folder the dialog opens in
// is cleaned, and how a chosen folder becomes the result.
#pragma once

#include <string>

namespace SyncTool {

// Trailing white space removed, then one trailing '/' or '\' (a root "/" stays).
std::string CleanInitialFolder(std::string folder);

// The chosen folder with one trailing '/' ("/" stays "/"); "error" when nothing with a
// file-system path was chosen (empty).
std::string FolderChoiceResult(const std::string& chosen);

} // namespace SyncTool
