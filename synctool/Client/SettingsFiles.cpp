/*
 * Reads and writes the small binary settings files of the sync folder. The Put functions append
 * fields to a string that is then written in one go, and FieldReader takes them back in the same
 * order from a file loaded whole into memory. The fields carry no tags, so a writer and its reader
 * must agree on the sequence. SaveAccount and LoadAccount are built on these and pass the password
 * through the protection functions.
 */
#include "synctool/Client/SettingsFiles.h"

#include <fcntl.h>
#include <filesystem>
#include <openssl/crypto.h>
#include <unistd.h>

#include "VyCommon/XLogger.h"
#include "synctool/Client/ServiceText.h"
#include "Platform/LocalFiles.h"

namespace SettingsFiles {

std::string AccountPath(const std::string& programFolder)
{
    return programFolder + "sync/account.set";
}

std::string SelectionPath(const std::string& programFolder)
{
    return programFolder + "sync/sync.set";
}

std::string FirstCharacters(const std::string& utf8, size_t max)
{
    size_t pos = 0;
    for (size_t count = 0; pos < utf8.size() && count < max; ++count) {
        const auto lead = static_cast<unsigned char>(utf8[pos]);
        // The lead byte gives the expected length: 0xC3 gives 2, 0xE2 gives 3. When the text ends
        // too early or a following byte is not of the form 10xxxxxx, the length falls back to 1,
        // so the cut never splits a valid character.
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (pos + length > utf8.size())
            length = 1;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(utf8[pos + k]) & 0xC0) != 0x80)
                length = 1;
        pos += length;
    }
    return utf8.substr(0, pos);
}

bool FieldReader::Int32(int32_t& value)
{
    if (Left() < 4)
        return false;
    uint32_t v = 0;
    // Goes from the last byte to the first, so the bytes 01 02 00 00 give 0x0201 = 513. A failed
    // read leaves both value and position as they were.
    for (int k = 3; k >= 0; --k)
        v = v << 8 | static_cast<unsigned char>(m_bytes[m_pos + static_cast<size_t>(k)]);
    m_pos += 4;
    value = static_cast<int32_t>(v);
    return true;
}

bool FieldReader::UInt16(uint16_t& value)
{
    if (Left() < 2)
        return false;
    value = static_cast<uint16_t>(static_cast<unsigned char>(m_bytes[m_pos]) |
                                  static_cast<unsigned char>(m_bytes[m_pos + 1]) << 8);
    m_pos += 2;
    return true;
}

bool FieldReader::Bytes(std::string& bytes)
{
    bytes.clear();
    const size_t start = m_pos;
    int32_t n = 0;
    if (!Int32(n))
        return false;
    // The sign is tested first because a negative n cast to size_t would be huge. On failure the
    // position goes back to before the length, so a failed read consumes nothing.
    if (n < 0 || static_cast<size_t>(n) > Left()) {
        m_pos = start;
        return false;
    }
    bytes = m_bytes.substr(m_pos, static_cast<size_t>(n));
    m_pos += static_cast<size_t>(n);
    return true;
}

bool FieldReader::Text(std::string& text)
{
    std::string bytes;
    const bool ok = Bytes(bytes);
    // After a failed read bytes is empty, so text is emptied too and keeps no old value.
    text = ServiceText::FromService(bytes);
    return ok;
}

void PutInt32(std::string& out, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k)
        out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

void PutUInt16(std::string& out, uint16_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void PutBytes(std::string& out, const std::string& bytes)
{
    PutInt32(out, static_cast<int32_t>(bytes.size()));
    out += bytes;
}

bool ReadSmallFile(const std::string& path, std::string& bytes, size_t maxBytes)
{
    bytes.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[8192];
    // Reading stops at maxBytes. A longer file is cut there and still returns true.
    while (bytes.size() < maxBytes) {
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, maxBytes - bytes.size()));
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

bool SaveAccount(const std::string& path, const Account& account, const std::string& keyPath)
{
    std::string password = FirstCharacters(account.password, kMaxAccountCharacters);
    std::string field;
    // A failure here does not end the save: user name and device are still written.
    if (!SyncTool::ProtectPassword(password, keyPath, field))
        XLogger::Instance()->Log(XLOG_ERROR, "Warning: the password cannot be protected (key file %s), not saved",
                                 keyPath.c_str());
    // Wipes the local clear-text copy before its memory is released; the caller's account keeps
    // its own.
    OPENSSL_cleanse(password.data(), password.size());
    std::string out;
    PutBytes(out, FirstCharacters(account.user, kMaxAccountCharacters));
    PutBytes(out, field);
    PutInt32(out, account.device);
    // An error in making the folder is not reported here; the result comes from the write alone.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return LocalFiles::WriteAtomically(path, out, 0600);
}

Account LoadAccount(const std::string& path, const std::string& keyPath, SyncTool::PasswordForm* form)
{
    Account account;
    if (form != nullptr)
        *form = SyncTool::PasswordForm::Plain;
    std::string bytes;
    if (!ReadSmallFile(path, bytes))
        return account;
    FieldReader reader(std::move(bytes));
    std::string user, field;
    if (!reader.Text(user))
        return account;
    account.user = FirstCharacters(user, kMaxAccountCharacters);
    if (!reader.Bytes(field))
        return account;
    SyncTool::PasswordForm kind = SyncTool::PasswordForm::Plain;
    std::string password = SyncTool::UnprotectPassword(field, keyPath, &kind);
    // Only a plain field can hold Windows-1252 bytes from an older file, so only that form is
    // decoded.
    if (kind == SyncTool::PasswordForm::Plain)
        password = ServiceText::FromService(password);
    account.password = FirstCharacters(password, kMaxAccountCharacters);
    OPENSSL_cleanse(password.data(), password.size());
    OPENSSL_cleanse(field.data(), field.size());
    if (form != nullptr)
        *form = kind;
    int32_t device = 0;
    // A missing or out-of-range index leaves the default 0 in place.
    if (reader.Int32(device) && device >= 0 && device < kDeviceCount)
        account.device = device;
    return account;
}

} // namespace SettingsFiles
