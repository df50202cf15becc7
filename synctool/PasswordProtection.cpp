/*
 * Turns a password into a self-contained encrypted field and back, with the key kept in a separate
 * file. Protecting loads that key or makes one on first use; reading back only loads it, so
 * without the key file a protected field stays unreadable. The two directions mirror each other:
 * same field layout, same nonce length, and the prefix fed in as authenticated data before the
 * password bytes. The key file is the only state that outlives a call.
 */
#include "synctool/PasswordProtection.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

namespace SyncTool {

namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
// sizeof counts the terminating zero, so "TXPW1:" gives 7 - 1 = 6.
constexpr size_t kPrefixBytes = sizeof(kProtectedPrefix) - 1;

// Key bytes, wiped when dropped.
struct Key {
    unsigned char bytes[kKeyBytes] = {};
    // OPENSSL_cleanse is not optimised away as a plain memset before the end of a lifetime may be.
    // Being in the destructor, it covers every return path.
    ~Key() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

// Frees the context on every return. The allocation may fail, so users test ctx for null before
// the first call.
struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

// Reads (or writes) exactly length bytes.
template <typename Data, typename Io> bool TransferAll(int fd, Data* data, size_t length, Io io)
{
    size_t done = 0;
    // One call may move fewer bytes than asked: if 20 of 32 arrive, the next call asks for 12 at
    // data + 20.
    while (done < length) {
        const ssize_t n = io(fd, data + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        // read returns 0 at end of file, so a file that is too short fails here instead of looping
        // forever.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, unsigned char* data, size_t length)
{
    return TransferAll(fd, data, length, ::read);
}

bool WriteAll(int fd, const unsigned char* data, size_t length)
{
    return TransferAll(fd, data, length, ::write);
}

// Reads the key file; false when it is not there or not usable.
bool LoadKey(const std::string& path, Key& key)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The checks use the open descriptor, not the path, so the file examined is the very one that
    // is read.
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
              st.st_size == static_cast<off_t>(kKeyBytes);
    // 077 covers the group and other bits: 0644 & 077 = 044, so the mode is narrowed, while 0600
    // gives 0. If narrowing fails, the key is not used.
    if (ok && (st.st_mode & 077) != 0)
        ok = fchmod(fd, 0600) == 0;
    if (ok) {
        unsigned char extra = 0;
        // The extra read must meet the end of the file, which catches one that grew after the size
        // check.
        ok = ReadAll(fd, key.bytes, kKeyBytes) && read(fd, &extra, 1) == 0;
    }
    close(fd);
    return ok;
}

// Makes a new key file: written whole under a temporary name, then linked to its name, so that a
// key file is either complete or not there, and two programs starting at once agree on one key.
bool MakeKey(const std::string& path, Key& key)
{
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        if (!std::filesystem::exists(folder, ec)) {
            // Only the outer folders get default permissions; the last one is made with 0700.
            // Neither result is checked, because the directory test below decides, also when
            // another program made the folder first.
            std::filesystem::create_directories(folder.parent_path(), ec);
            mkdir(folder.c_str(), 0700);
        }
        if (!std::filesystem::is_directory(folder, ec))
            return false;
    }
    if (RAND_bytes(key.bytes, static_cast<int>(kKeyBytes)) != 1)
        return false;
    // The process id keeps programs running at once apart. A leftover of the same name is removed
    // first, since O_EXCL would otherwise refuse to open.
    const std::string temp = path + "." + std::to_string(getpid()) + ".new";
    unlink(temp.c_str());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, key.bytes, kKeyBytes) && fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even when writing
    // failed.
    ok = close(fd) == 0 && ok;
    // link fails with EEXIST where a rename would replace the existing file. An unusable file
    // already at path therefore makes the call fail rather than being overwritten.
    const bool linked = ok && link(temp.c_str(), path.c_str()) == 0;
    unlink(temp.c_str());
    if (linked)
        return true;
    // Someone else made it meanwhile: theirs is the key.
    return ok && errno == EEXIST && LoadKey(path, key);
}

} // namespace

std::string DefaultPasswordKeyPath()
{
    std::string base;
    // Only an absolute XDG_CONFIG_HOME counts. With no HOME either, the path is relative to the
    // working directory.
    if (const char* xdg = getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/')
        base = xdg;
    else if (const char* home = getenv("HOME"); home != nullptr && *home != '\0')
        base = std::string(home) + "/.config";
    else
        base = ".config";
    return base + "/tarvixsynctool/password.key";
}

bool ProtectPassword(const std::string& password, const std::string& keyPath, std::string& field)
{
    // Cleared first, so every failing return leaves it empty. An empty password succeeds without
    // touching the key file.
    field.clear();
    if (password.empty())
        return true;
    // OpenSSL takes lengths as int. The 64 spare bytes cover the 6 + 12 + 16 = 34 added ones, so
    // the finished field also stays within the limit for reading.
    if (password.size() > static_cast<size_t>(INT32_MAX) - 64)
        return false;
    Key key;
    if (!LoadKey(keyPath, key) && !MakeKey(keyPath, key))
        return false;
    // GCM must not see the same nonce twice under one key, so each call draws a new one; equal
    // passwords thus give different fields.
    unsigned char nonce[kNonceBytes];
    if (RAND_bytes(nonce, static_cast<int>(kNonceBytes)) != 1)
        return false;
    CipherContext c;
    // An 8-byte password makes 6 + 12 + 8 + 16 = 42 bytes. The result is binary and may contain
    // zero bytes.
    std::string out(kPrefixBytes + kNonceBytes + password.size() + kTagBytes, '\0');
    auto* data = reinterpret_cast<unsigned char*>(out.data());
    std::copy(kProtectedPrefix, kProtectedPrefix + kPrefixBytes, out.begin());
    std::copy(nonce, nonce + kNonceBytes, data + kPrefixBytes);
    unsigned char* cipher = data + kPrefixBytes + kNonceBytes;
    int n = 0, tail = 0;
    // The order matters: the cipher is chosen without a key so that the nonce length can be set
    // before key and nonce go in. The update with a null output adds the prefix as authenticated
    // data, and the tag exists only after the final step. GCM does not pad, so the output is as
    // long as the password and tail stays 0.
    const bool ok =
        c.ctx != nullptr && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) == 1 &&
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key.bytes, nonce) == 1 &&
        EVP_EncryptUpdate(c.ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(kProtectedPrefix),
                          static_cast<int>(kPrefixBytes)) == 1 &&
        EVP_EncryptUpdate(c.ctx, cipher, &n, reinterpret_cast<const unsigned char*>(password.data()),
                          static_cast<int>(password.size())) == 1 &&
        n == static_cast<int>(password.size()) && EVP_EncryptFinal_ex(c.ctx, cipher + n, &tail) == 1 && tail == 0 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), cipher + password.size()) == 1;
    if (!ok)
        return false;
    field = std::move(out);
    return true;
}

std::string UnprotectPassword(const std::string& field, const std::string& keyPath, PasswordForm* form)
{
    PasswordForm dummy;
    PasswordForm& kind = form != nullptr ? *form : dummy;
    // A field shorter than the prefix, even an empty one, compares unequal and is returned as
    // plain.
    if (field.compare(0, kPrefixBytes, kProtectedPrefix) != 0) {
        kind = PasswordForm::Plain;
        return field;
    }
    // Set ahead of the checks, so each failing return below reports it.
    kind = PasswordForm::Unreadable;
    // The minimum of 34 bytes also keeps the subtraction for cipherBytes from wrapping; a 42-byte
    // field leaves 8.
    if (field.size() < kPrefixBytes + kNonceBytes + kTagBytes || field.size() > static_cast<size_t>(INT32_MAX))
        return "";
    Key key;
    if (!LoadKey(keyPath, key))
        return "";
    const auto* data = reinterpret_cast<const unsigned char*>(field.data());
    const unsigned char* nonce = data + kPrefixBytes;
    const unsigned char* cipher = nonce + kNonceBytes;
    const size_t cipherBytes = field.size() - kPrefixBytes - kNonceBytes - kTagBytes;
    unsigned char tag[kTagBytes];
    // Copied because the control call takes a non-const pointer.
    std::copy(cipher + cipherBytes, cipher + cipherBytes + kTagBytes, tag);
    std::string plain(cipherBytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    CipherContext c;
    int n = 0, tail = 0;
    // The tag is compared only in the final step, so out is unverified until that succeeds. A
    // different key or one changed byte in the prefix, nonce, text or tag makes it fail.
    const bool ok = c.ctx != nullptr && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) == 1 &&
                    EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key.bytes, nonce) == 1 &&
                    EVP_DecryptUpdate(c.ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(kProtectedPrefix),
                                      static_cast<int>(kPrefixBytes)) == 1 &&
                    EVP_DecryptUpdate(c.ctx, out, &n, cipher, static_cast<int>(cipherBytes)) == 1 &&
                    EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag) == 1 &&
                    EVP_DecryptFinal_ex(c.ctx, out + n, &tail) == 1;
    if (!ok) {
        // Decrypted but unverified bytes are wiped, not returned.
        OPENSSL_cleanse(plain.data(), plain.size());
        return "";
    }
    kind = PasswordForm::Protected;
    return plain;
}

} // namespace SyncTool
