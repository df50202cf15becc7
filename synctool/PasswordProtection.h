// Protection of the stored POI service password.
//
// A protected field is the prefix kProtectedPrefix, a 12-byte random nonce, the password
// encrypted with AES-256-GCM and the 16-byte authentication tag; the prefix is the additional
// authenticated data. The key is 32 random bytes in a file of the user's configuration folder
// ($XDG_CONFIG_HOME/tarvixsynctool/password.key, else ~/.config/tarvixsynctool/password.key),
// made on first use with permissions 0600 and never replaced. A key file that others may read
// is narrowed to 0600 before use; one that is not a regular file of the user with exactly 32
// bytes is not used.
//
// A field without the prefix is a password stored in clear by an older version; it is read as it
// is, so that the next save stores it protected.
#pragma once

#include <string>

namespace SyncTool {

inline constexpr const char kProtectedPrefix[] = "TXPW1:";

// The key file of the current user.
std::string DefaultPasswordKeyPath();

enum class PasswordForm {
    Plain,     // no prefix: the field itself is the password
    Protected, // prefix, decrypted
    Unreadable // prefix, but no key or the field does not decrypt: read as ""
};

// The protected field for password ("" for an empty password). False (field "") when the key
// could not be read or made, or the encryption failed.
bool ProtectPassword(const std::string& password, const std::string& keyPath, std::string& field);

// The password held in field; form (may be null) receives which kind of field it was. Reading
// never makes a key.
std::string UnprotectPassword(const std::string& field, const std::string& keyPath, PasswordForm* form = nullptr);

} // namespace SyncTool
