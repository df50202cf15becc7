// The order in which the sync tool lists the entries of a folder, on the device and locally:
// by name with case ignored (Unicode case folding of UTF-8 names), names equal but for case in
// byte order. So no listing depends on the order a file system happens to return.
#pragma once

#include <string>

namespace SyncNames {

bool NameOrderLess(const std::string& a, const std::string& b);

} // namespace SyncNames
