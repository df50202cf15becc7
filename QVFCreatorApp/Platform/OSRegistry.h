// The registry of the GUI compiler, kept in the file-backed settings store of the platform layer.
//
// A key text names a registry key: "HKCU,Software\X", "HKLM,Software\X" or "HKCR,X" name a root
// and a subkey; any other text is a group of the program and means the key
// Software\Tolvane\<application name>\<text> under HKEY_CURRENT_USER. In the store, keys of
// HKEY_CURRENT_USER are kept under the subkey itself ("Software\Tolvane\QVFCreatorApp\General"),
// keys of the other roots under the root's name in front ("HKEY_LOCAL_MACHINE\Software\X").
//
// Numbers are 32-bit DWORD values, texts string values (UTF-16 in the program, UTF-8 in the
// file). A string value holds at most 2048 bytes as UTF-16 with its terminator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VyCommon/MrString.h"

class SettingsStore;

namespace gui {

class OSRegistry {
public:
    enum class Root { ClassesRoot, CurrentUser, LocalMachine };
    static constexpr uint32_t kMaxStringBytes = 2048;

    struct Key {
        Root root = Root::CurrentUser;
        std::string subKey;           // 8-bit text, backslash separated
        std::string StoreKey() const; // the section name in the settings store
    };

    // Splits a key text as described above; unused further parts are traced as warnings.
    static Key ParseKeyName(const MrString& keyText, const MrString& applicationName);

    // Opening a key: reading needs an existing key, writing creates it. False when refused.
    static bool OpenKey(const SettingsStore& store, const Key& key, bool create);

    // For tests: every open of a key whose store name equals this text (case ignored) is
    // refused, as Windows refuses a full-access open without the rights. Empty: none refused.
    static void SetRefusedKeyForTest(const std::string& storeKey);
};

} // namespace gui
