/*
 * Translates key texts into a root and a subkey, gives the store section for such a key and
 * decides whether it may be opened. ParseKeyName works on the text alone, and OpenKey only looks
 * at the store without changing it. The refused key is the one state shared between calls, and it
 * has its own mutex.
 */
#include "QVFCreatorApp/Platform/OSRegistry.h"

#include <mutex>

#include "Platform/SettingsStore.h"
#include "QVFCreatorApp/Platform/PlatformTrace.h"

namespace gui {

namespace {

std::mutex g_refusedMutex;
std::string g_refusedKey;

// Folds ASCII letters and slashes only, so "Software/X" equals "software\x"; bytes beyond ASCII
// must match exactly.
std::string Folded(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 0x20);
        if (c == '/')
            c = '\\';
    }
    return s;
}

// Keeps empty parts: "a,,b" gives three. Even an empty text gives one part, which is what lets
// ParseKeyName read parts[0] unchecked.
std::vector<std::string> SplitAtCommas(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return parts;
}

} // namespace

std::string OSRegistry::Key::StoreKey() const
{
    switch (root) {
    case Root::ClassesRoot:
        return "HKEY_CLASSES_ROOT\\" + subKey;
    case Root::LocalMachine:
        return "HKEY_LOCAL_MACHINE\\" + subKey;
    case Root::CurrentUser:
        break;
    }
    return subKey;
}

OSRegistry::Key OSRegistry::ParseKeyName(const MrString& keyText, const MrString& applicationName)
{
    const std::vector<std::string> parts = SplitAtCommas(keyText.ToLatin1());
    Key key;
    size_t used = 1;
    const std::string& first = parts[0];
    // Root names must match exactly, so "hkcu" is taken as a group of the program. "HKLM" alone
    // leaves the subkey empty, which OpenKey refuses.
    if (first == "HKCR" || first == "HKLM" || first == "HKCU") {
        key.root = first == "HKCR" ? Root::ClassesRoot : first == "HKLM" ? Root::LocalMachine : Root::CurrentUser;
        key.subKey = parts.size() > 1 ? parts[1] : std::string();
        used = 2;
    } else {
        key.root = Root::CurrentUser;
        key.subKey = "Software\\Tolvane\\" + applicationName.ToLatin1() + "\\" + first;
        // A second part is ignored without a word.
        used = 2;
    }
    for (size_t i = used; i < parts.size(); ++i)
        Tracer::Trace(TRACE_CONFIG, 2, "OSRegistry::ParseKeyName: WARNING: Unused parameter %s!\n", parts[i].c_str());
    return key;
}

bool OSRegistry::OpenKey(const SettingsStore& store, const Key& key, bool create)
{
    {
        std::lock_guard<std::mutex> lock(g_refusedMutex);
        if (!g_refusedKey.empty() && Folded(g_refusedKey) == Folded(key.StoreKey()))
            return false;
    }
    if (key.subKey.empty())
        return false;
    return create || store.KeyExists(key.StoreKey());
}

void OSRegistry::SetRefusedKeyForTest(const std::string& storeKey)
{
    std::lock_guard<std::mutex> lock(g_refusedMutex);
    g_refusedKey = storeKey;
}

} // namespace gui
