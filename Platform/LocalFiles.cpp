/*
 * Streams bytes into a randomly named sibling of the target and renames it into place, so the
 * target name shows either the old content or the complete new one. Open has to succeed before
 * Write; a failed write sticks in m_failed, so Commit then removes the temporary file instead of
 * renaming it.
 */
#include "Platform/LocalFiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace LocalFiles {

AtomicFile::AtomicFile(std::string path, unsigned mode) : m_path(std::move(path)), m_mode(mode) {}

AtomicFile::~AtomicFile()
{
    Discard();
}

bool AtomicFile::Open()
{
    // Reopening drops an uncommitted temporary file first, or its descriptor would leak.
    Discard();
    // A target that is no regular file (a device, a pipe) cannot be replaced: it is written
    // directly, and Commit only closes it.
    struct stat st {};
    if (stat(m_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        m_temp = m_path;
        m_direct = true;
        m_fd = open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
        m_failed = m_fd < 0;
        return m_fd >= 0;
    }
    m_direct = false;
    static std::mt19937_64 rng(std::random_device{}());
    // Only EEXIST, a name already taken, is worth another random name; other errors end the loop.
    for (int attempt = 0; attempt < 8; ++attempt) {
        m_temp = m_path + "." + std::to_string(rng() % 1000000000u) + ".part";
        m_fd = open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(m_mode));
        if (m_fd >= 0 || errno != EEXIST)
            break;
    }
    m_failed = m_fd < 0;
    return m_fd >= 0;
}

bool AtomicFile::Write(const char* data, size_t length)
{
    size_t done = 0;
    // write may take fewer bytes than asked: if it takes 4096 of 10000, done becomes 4096 and the
    // next call starts there.
    while (m_fd >= 0 && !m_failed && done < length) {
        const ssize_t n = write(m_fd, data + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            m_failed = true;
        else
            done += static_cast<size_t>(n);
    }
    return m_fd >= 0 && !m_failed;
}

bool AtomicFile::Commit()
{
    if (m_fd < 0)
        return false;
    if (m_direct) {
        const bool ok = close(m_fd) == 0 && !m_failed;
        m_fd = -1;
        m_temp.clear();
        return ok;
    }
    // The data is flushed before the rename, so the target name is not switched to content still
    // unwritten.
    bool ok = !m_failed && fsync(m_fd) == 0;
    ok = close(m_fd) == 0 && ok;
    m_fd = -1;
    if (ok)
        ok = rename(m_temp.c_str(), m_path.c_str()) == 0;
    if (!ok)
        unlink(m_temp.c_str());
    m_temp.clear();
    return ok;
}

void AtomicFile::Discard()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
        // A direct target is the real device or pipe, so it must not be unlinked.
        if (!m_direct)
            unlink(m_temp.c_str());
    }
    m_temp.clear();
}

bool WriteAtomically(const std::string& path, const std::string& bytes, unsigned mode)
{
    AtomicFile file(path, mode);
    return file.Open() && file.Write(bytes.data(), bytes.size()) && file.Commit();
}

} // namespace LocalFiles
