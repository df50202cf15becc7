// The sync tool's two files in the sync folder: account.set (user name, password, device family)
// and sync.set (the table selection of CSyncClass), both little-endian.
//
// account.set: int32 n, n bytes user name, int32 m, m bytes password field (protected, see
// synctool/PasswordProtection.h), int32 device index (optional when reading). Written whole
// with permissions 0600.
//
// Strings are one length-prefixed run of bytes each (signed 32-bit length); they are written as
// the UTF-8 the tool holds and read as valid UTF-8, else as Windows-1252 (older files). A negative
// length, or one that runs past the end of the file, ends the reading: what was read whole before
// it is kept, the rest stays empty.
#pragma once

#include <cstdint>
#include <string>

#include "synctool/PasswordProtection.h"

namespace SettingsFiles {

// Characters read from each of the user and password fields.
inline constexpr size_t kMaxAccountCharacters = 1024;
// Device families 0 (Vestrel 5) to 4 (TomTom).
inline constexpr int32_t kDeviceCount = 5;

struct Account {
    std::string user;
    std::string password;
    int32_t device = 0;
};

// programFolder (with a trailing '/') + "sync/account.set".
std::string AccountPath(const std::string& programFolder);
// programFolder + "sync/sync.set".
std::string SelectionPath(const std::string& programFolder);

// The first max characters (code points) of a UTF-8 text; bytes that are not UTF-8 count one each.
std::string FirstCharacters(const std::string& utf8, size_t max);

// Writes account.set (making the sync folder when missing): user and password cut to their
// first 1024 characters, the password protected. When it cannot be protected the field is
// written empty (never in clear) and a warning logged. False when the file could not be
// written; nothing is changed then.
bool SaveAccount(const std::string& path, const Account& account,
                 const std::string& keyPath = SyncTool::DefaultPasswordKeyPath());

// Reads account.set; a missing file gives empty fields and device 0, a device index outside 0
// to 4 gives 0. form (may be null) receives the kind of the password field.
Account LoadAccount(const std::string& path, const std::string& keyPath = SyncTool::DefaultPasswordKeyPath(),
                    SyncTool::PasswordForm* form = nullptr);

// A reader of length-prefixed little-endian fields over the bytes of a small file.
class FieldReader {
public:
    explicit FieldReader(std::string bytes) : m_bytes(std::move(bytes)) {}
    size_t Left() const { return m_bytes.size() - m_pos; }
    bool Int32(int32_t& value);
    bool UInt16(uint16_t& value);
    // The raw bytes of a length-prefixed field; false for a negative or too long length.
    bool Bytes(std::string& bytes);
    // Bytes decoded to UTF-8 (valid UTF-8 kept, else Windows-1252).
    bool Text(std::string& text);

private:
    std::string m_bytes;
    size_t m_pos = 0;
};

// Appends little-endian fields.
void PutInt32(std::string& out, int32_t value);
void PutUInt16(std::string& out, uint16_t value);
void PutBytes(std::string& out, const std::string& bytes);

// The bytes of a file of at most maxBytes; false when it cannot be opened.
bool ReadSmallFile(const std::string& path, std::string& bytes, size_t maxBytes = size_t{1} << 24);

} // namespace SettingsFiles
