/*
 * Tests, resolves, renames and creates paths, converting each to its native form just before the
 * system call. Rename and CreateDirectoryPath first pass their names through ResolvePath, so
 * relative names depend on the base folder set earlier, while the static tests take the path as
 * given.
 */
#include "VyCommon/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Platform.h"

namespace {
std::string Native(const MrString& path)
{
    return Platform::NativePath(path.ToUtf8());
}

bool IsSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}
} // namespace

FileSystem::~FileSystem()
{
    m_searchHandle = nullptr;
}

bool FileSystem::FileExists(const char* path)
{
    if (path == nullptr || *path == '\0')
        return false;
    return FileExists(MrString(path));
}

bool FileSystem::FileExists(const MrString& path)
{
    if (path.IsEmpty())
        return false;
    const std::string native = Native(path);
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // Opening a folder for reading succeeds too, so the type decides.
    const bool isFile = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return isFile;
}

bool FileSystem::IsAbsolutePath(const MrString& path)
{
    const unsigned n = path.GetLength();
    if (n >= 1 && IsSeparator(path.GetAt(0)))
        return true;
    // "C:x" is not absolute: a separator must follow the colon. The first character is not
    // checked.
    return n >= 3 && path.GetAt(1) == u':' && IsSeparator(path.GetAt(2));
}

MrString FileSystem::ResolvePath(const MrString& name) const
{
    if (IsAbsolutePath(name) || m_baseFolder.IsEmpty())
        return MrString(MrString::Wide, name);
    // No separator is inserted, so the base folder must end with one: "C:\out\" and "a.txt" give
    // "C:\out\a.txt".
    return m_baseFolder + MrString(MrString::Wide, name);
}

bool FileSystem::Rename(const MrString& from, const MrString& to, bool overwrite)
{
    const std::string src = Native(ResolvePath(from));
    const std::string dst = Native(ResolvePath(to));
    if (src.empty() || dst.empty())
        return false;
    if (overwrite)
        return ::rename(src.c_str(), dst.c_str()) == 0; // replaces the target atomically
    if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // These two codes mean that the flag or the call is not supported; others, such as an existing
    // target, are final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without RENAME_NOREPLACE: a hard link fails when the target exists.
    if (::link(src.c_str(), dst.c_str()) != 0)
        return false;
    return ::unlink(src.c_str()) == 0;
}

bool FileSystem::CreateDirectoryPath(const MrString& path)
{
    const MrString full(MrString::Wide, ResolvePath(path));
    const unsigned n = full.GetLength();
    unsigned i = 0;
    // Skips the root, so that no creation is tried for it.
    if (n >= 2 && IsSeparator(full.GetAt(0)) && IsSeparator(full.GetAt(1)))
        i = 2;
    else if (n >= 1 && IsSeparator(full.GetAt(0)))
        i = 1;
    else if (n >= 3 && full.GetAt(1) == u':' && IsSeparator(full.GetAt(2)))
        i = 3;
    bool last = false;
    bool any = false;
    unsigned previousEnd = 0;
    // Runs to i == n so that the last folder, which has no separator after it, is created too. For
    // "C:\a\\b\" the folders made are "C:\a" and "C:\a\\b".
    for (; i <= n; ++i) {
        if (i < n && !IsSeparator(full.GetAt(i)))
            continue;
        unsigned end = i;
        while (end > 0 && IsSeparator(full.GetAt(end - 1)))
            --end;
        if (end == 0 || end == previousEnd)
            continue; // a trailing or doubled separator names the same folder again
        previousEnd = end;
        const std::string part = Native(full.Left(end));
        // A failure does not stop the loop, since parent folders usually exist already; the last
        // attempt decides the result.
        last = ::mkdir(part.c_str(), 0777) == 0;
        any = true;
    }
    return any && last;
}
