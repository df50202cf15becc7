/*
 * Serves the device file operations from a local folder. Paths are split into parts and walked
 * from the root one folder descriptor at a time, and the final operation is done relative to the
 * last descriptor. Opened files live in a handle table until they are closed. Writing goes to a
 * temporary file that closing renames into place, or removes if a step failed or the file was
 * discarded. Path operations are refused while the initialisation count is zero.
 */
#include "synctool/Transport/CeFolderTransport.h"

#include "synctool/Common/NameOrder.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Empty parts vanish, so "\A\\B" gives A and B, and "\" gives none. A NUL is refused because the C
// calls would cut the name there. Parts are returned even when `ok` is false, so callers must test
// it first.
std::vector<std::string> SplitDevicePath(const std::string& path, bool& ok)
{
    std::vector<std::string> parts;
    std::string part;
    ok = true;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else if (c == '\0') {
            ok = false;
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    for (const std::string& p : parts) {
        if (p == "." || p == "..")
            ok = false;
    }
    return parts;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b)
{
    return QString::fromUtf8(a.data(), static_cast<int>(a.size()))
               .compare(QString::fromUtf8(b.data(), static_cast<int>(b.size())), Qt::CaseInsensitive) == 0;
}

// Calls f(name, stat) for every entry of the open folder except "." and "..".
template <typename F> void ForEachEntry(int dirFd, F f)
{
    // `closedir` closes the descriptor it was given, so a duplicate keeps the caller's `dirFd`
    // open.
    const int fd = dup(dirFd);
    if (fd < 0)
        return;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    // The duplicate shares its read offset with `dirFd`, so a second listing would otherwise start
    // where the first one ended.
    rewinddir(dir);
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!f(name, st))
            break;
    }
    closedir(dir);
}

// The name under which 'wanted' exists in the folder (an exact match first, then one that
// differs in case only); false when there is none.
bool FindEntry(int dirFd, const std::string& wanted, std::string& found, struct stat& st)
{
    if (fstatat(dirFd, wanted.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        found = wanted;
        return true;
    }
    bool hit = false;
    ForEachEntry(dirFd, [&](const std::string& name, const struct stat& s) {
        if (SameNameIgnoringCase(name, wanted)) {
            found = name;
            st = s;
            hit = true;
            return false;
        }
        return true;
    });
    return hit;
}

std::string TempSuffix()
{
    static std::mt19937_64 rng(std::random_device{}());
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    for (int i = 0; i < 10; ++i)
        s += digits[rng() % 36];
    return s;
}

} // namespace

CeFolderTransport::CeFolderTransport(std::string rootFolder) : m_root(std::move(rootFolder)) {}

CeFolderTransport::~CeFolderTransport()
{
    // `CloseHandle` erases the entry even when it fails, so this loop ends. Written files still
    // open are put in place as in a normal close.
    while (!m_open.empty())
        CloseHandle(m_open.begin()->first);
}

bool CeFolderTransport::Present()
{
    struct stat st {};
    return !m_root.empty() && stat(m_root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

long CeFolderTransport::InitEx(const std::shared_ptr<CeInitEvent>& event)
{
    if (!Present())
        return -1;
    ++m_initDepth;
    // The folder answers at once, so a later `Wait` returns without blocking. A refusal above
    // leaves both the event and the count untouched.
    if (event)
        event->Signal(0);
    return 0;
}

long CeFolderTransport::Init()
{
    if (!Present())
        return -1;
    ++m_initDepth;
    return 0;
}

void CeFolderTransport::Uninit()
{
    if (m_initDepth > 0)
        --m_initDepth;
}

int CeFolderTransport::OpenFolder(const std::vector<std::string>& parts, size_t count)
{
    int fd = open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0; fd >= 0 && i < count; ++i) {
        std::string name;
        struct stat st {};
        int next = -1;
        // `O_NOFOLLOW` makes the open fail even if the folder is swapped for a link after
        // `FindEntry` looked at it.
        if (FindEntry(fd, parts[i], name, st) && S_ISDIR(st.st_mode))
            next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    return fd;
}

// On success the caller must close `dirFd`. For the root path `leaf` is empty and `exists` is
// false, so callers that create something check for it. An existing leaf comes back in its stored
// spelling: "POI.CFG" gives "poi.cfg" if the folder holds that, so a write replaces it instead of
// adding a second file.
bool CeFolderTransport::ResolveParent(const std::string& path, int& dirFd, std::string& leaf, bool& exists)
{
    dirFd = -1;
    leaf.clear();
    exists = false;
    if (m_initDepth <= 0)
        return false;
    bool ok = false;
    const std::vector<std::string> parts = SplitDevicePath(path, ok);
    if (!ok)
        return false;
    const int fd = OpenFolder(parts, parts.empty() ? 0 : parts.size() - 1);
    if (fd < 0)
        return false;
    if (!parts.empty()) {
        struct stat st {};
        exists = FindEntry(fd, parts.back(), leaf, st);
        if (!exists) {
            leaf = parts.back();
        } else if (S_ISLNK(st.st_mode)) {
            close(fd);
            return false;
        }
    }
    dirFd = fd;
    return true;
}

CeTransport::Handle CeFolderTransport::CreateFile(const std::string& path, Access access)
{
    int dirFd = -1;
    std::string leaf;
    bool exists = false;
    if (!ResolveParent(path, dirFd, leaf, exists))
        return kInvalidHandle;
    Open open;
    if (access == Access::Read) {
        if (exists)
            open.fd = openat(dirFd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        // A read handle keeps no folder, and `open.dirFd` stays -1, which the other methods use to
        // tell the two kinds apart.
        close(dirFd);
        struct stat st {};
        if (open.fd >= 0 && (fstat(open.fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            close(open.fd);
            open.fd = -1;
        }
        if (open.fd < 0)
            return kInvalidHandle;
    } else {
        struct stat st {};
        if (leaf.empty() ||
            (exists && (fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)))) {
            close(dirFd);
            return kInvalidHandle;
        }
        // Only a name clash is retried, with a new suffix each time; `O_EXCL` guarantees that no
        // existing file is reused. For poi.cfg the name is ".poi.cfg.", ten random characters and
        // ".part", in the target's own folder so that the rename stays within one file system.
        for (int attempt = 0; attempt < 8 && open.fd < 0; ++attempt) {
            open.tempName = "." + leaf + "." + TempSuffix() + ".part";
            open.fd = openat(dirFd, open.tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (open.fd < 0 && errno != EEXIST)
                break;
        }
        if (open.fd < 0) {
            close(dirFd);
            return kInvalidHandle;
        }
        open.dirFd = dirFd;
        open.name = leaf;
    }
    const Handle h = m_nextHandle++;
    m_open[h] = open;
    return h;
}

bool CeFolderTransport::GetFileSize(Handle handle, uint64_t& size)
{
    auto it = m_open.find(handle);
    struct stat st {};
    if (it == m_open.end() || fstat(it->second.fd, &st) != 0)
        return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool CeFolderTransport::ReadFile(Handle handle, char* buffer, size_t want, size_t& got)
{
    got = 0;
    auto it = m_open.find(handle);
    if (it == m_open.end() || it->second.dirFd >= 0)
        return false;
    // Loops over short reads, so on success `got` is below `want` only at the end of the file.
    while (got < want) {
        const ssize_t n = read(it->second.fd, buffer + got, want - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool CeFolderTransport::WriteFile(Handle handle, const char* data, size_t length)
{
    auto it = m_open.find(handle);
    if (it == m_open.end() || it->second.dirFd < 0)
        return false;
    Open& o = it->second;
    size_t done = 0;
    // One failure sticks: later calls write nothing, and closing removes the temporary file.
    while (!o.failed && done < length) {
        const ssize_t n = write(o.fd, data + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            o.failed = true;
        else
            done += static_cast<size_t>(n);
    }
    return !o.failed;
}

bool CeFolderTransport::CloseHandle(Handle handle)
{
    auto it = m_open.find(handle);
    if (it == m_open.end())
        return false;
    Open o = it->second;
    m_open.erase(it);
    if (o.dirFd < 0) {
        close(o.fd);
        return true;
    }
    // The data is flushed before the rename, so the final name doesn't point to content not yet on
    // disk. In the next line `close` stands before `ok` so that it runs even after a failed flush.
    bool ok = !o.failed && fsync(o.fd) == 0;
    ok = close(o.fd) == 0 && ok;
    if (ok)
        ok = renameat(o.dirFd, o.tempName.c_str(), o.dirFd, o.name.c_str()) == 0;
    if (!ok)
        unlinkat(o.dirFd, o.tempName.c_str(), 0);
    close(o.dirFd);
    return ok;
}

void CeFolderTransport::DiscardFile(Handle handle)
{
    auto it = m_open.find(handle);
    // Marking the file as failed makes `CloseHandle` skip the rename and delete the temporary
    // file; a read handle is merely closed.
    if (it != m_open.end())
        it->second.failed = true;
    CloseHandle(handle);
}

bool CeFolderTransport::FindFiles(const std::string& pattern, std::vector<CeFindData>& entries)
{
    entries.clear();
    if (m_initDepth <= 0)
        return false;
    bool ok = false;
    std::vector<std::string> parts = SplitDevicePath(pattern, ok);
    if (!ok)
        return false;
    // For "\Poi\*.cfg" the folder is Poi and the pattern "*.cfg"; "\Poi\" instead looks up Poi
    // itself in the root. The `parts.empty()` test comes first because `back()` needs a non-empty
    // string.
    const bool folderItself = parts.empty() || pattern.back() == '\\' || pattern.back() == '/';
    std::string leafPattern;
    if (!parts.empty()) {
        leafPattern = parts.back();
        parts.pop_back();
    }
    // Wildcards count only in the last part; earlier ones are compared literally, case aside.
    const int dirFd = OpenFolder(parts, parts.size());
    if (dirFd < 0)
        return false;
    if (folderItself) {
        // The folder itself: the root, or a folder named with a trailing separator.
        if (leafPattern.empty()) {
            entries.push_back({"", true, 0});
        } else {
            std::string name;
            struct stat st {};
            if (FindEntry(dirFd, leafPattern, name, st) && S_ISDIR(st.st_mode))
                entries.push_back({name, true, 0});
        }
        close(dirFd);
        return !entries.empty();
    }
    ForEachEntry(dirFd, [&](const std::string& name, const struct stat& st) {
        if (!S_ISLNK(st.st_mode) && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) && CeNameMatches(leafPattern, name))
            entries.push_back({name, S_ISDIR(st.st_mode), S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0});
        return true;
    });
    close(dirFd);
    // Listed in name order, case ignored, as the device's file system lists them.
    std::sort(entries.begin(), entries.end(),
              [](const CeFindData& a, const CeFindData& b) { return SyncNames::NameOrderLess(a.name, b.name); });
    return !entries.empty();
}

bool CeFolderTransport::CreateDirectory(const std::string& path)
{
    int dirFd = -1;
    std::string leaf;
    bool exists = false;
    if (!ResolveParent(path, dirFd, leaf, exists))
        return false;
    // A name that differs only in case counts as existing and fails; a missing parent isn't
    // created either.
    const bool ok = !leaf.empty() && !exists && mkdirat(dirFd, leaf.c_str(), 0755) == 0;
    close(dirFd);
    return ok;
}

bool CeFolderTransport::DeleteFile(const std::string& path)
{
    int dirFd = -1;
    std::string leaf;
    bool exists = false;
    if (!ResolveParent(path, dirFd, leaf, exists))
        return false;
    struct stat st {};
    // Folders are refused; `leaf` carries the stored spelling, which `unlinkat` needs.
    const bool ok = exists && fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                    unlinkat(dirFd, leaf.c_str(), 0) == 0;
    close(dirFd);
    return ok;
}
