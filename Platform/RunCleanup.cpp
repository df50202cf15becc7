/*
 * Keeps a mutex-guarded table of paths to delete, and makes and recognises file names that carry a
 * process id. Register hands out the key that Unregister needs, and RemoveAll deletes whatever is
 * still listed. CreateUniqueFile does not register its file; that is left to the caller.
 * RemoveDeadRunDebris works from the names alone, through PidOfUniqueName and ProcessAlive, and
 * does not consult the table.
 */
#include "Platform/RunCleanup.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace RunCleanup {

namespace {

std::mutex g_lock;
// Built on first use, so a Register call during static initialisation finds a constructed map.
// Callers hold g_lock.
std::map<uint64_t, std::string>& Paths()
{
    static std::map<uint64_t, std::string> paths;
    return paths;
}
// Keys count up from 1, so registering a path twice gives two independent entries.
uint64_t g_next = 1;

const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

} // namespace

uint64_t Register(const std::string& path)
{
    std::lock_guard<std::mutex> hold(g_lock);
    const uint64_t key = g_next++;
    Paths().emplace(key, path);
    return key;
}

void Unregister(uint64_t key)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Paths().erase(key);
}

void RemoveAll()
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (const auto& [key, path] : Paths()) {
        // With an error code instead of an exception, one path that cannot be removed does not
        // stop the others.
        std::error_code ec;
        std::filesystem::remove_all(path, ec); // does not follow a link, removes it
    }
    Paths().clear();
}

size_t Count()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return Paths().size();
}

bool ProcessAlive(pid_t pid)
{
    // kill treats zero and negative ids as process groups, so they are ruled out first.
    if (pid <= 0)
        return false;
    // Signal 0 is not delivered, it only tests for existence; EPERM means the process exists but
    // may not be signalled.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

int CreateUniqueFile(const std::string& prefix, const std::string& suffix, std::string& path)
{
    std::random_device seed;
    std::mt19937 random(seed());
    // The bounds are inclusive and sizeof counts the terminating zero: 62 characters give 63 - 2 =
    // 61, the last index.
    std::uniform_int_distribution<size_t> pick(0, sizeof(kLetters) - 2);
    const std::string stem = prefix + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem;
        for (int i = 0; i < 6; ++i)
            name += kLetters[pick(random)];
        name += suffix;
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            path = name;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

pid_t PidOfUniqueName(const std::string& name, const std::string& prefix, const std::string& suffix)
{
    // The 8 is the shortest middle part: one digit, the dash and six characters. It also keeps the
    // subtractions below from wrapping.
    if (name.size() < prefix.size() + suffix.size() + 8 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const size_t dash = middle.find('-');
    // For "4321-aB3xY9" dash is 4 and the size 11 = 4 + 7. Ten digits at most keep the sum below
    // within long long.
    if (dash == 0 || dash == std::string::npos || dash > 10 || middle.size() != dash + 7)
        return 0;
    long long pid = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (middle[i] < '0' || middle[i] > '9')
            return 0;
        pid = pid * 10 + (middle[i] - '0');
    }
    for (size_t i = dash + 1; i < middle.size(); ++i) {
        const char c = middle[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return 0;
    }
    // Ten digits can still exceed a pid, such as 4294967295.
    return pid > 0 && pid <= 0x7FFFFFFF ? static_cast<pid_t>(pid) : 0;
}

int RemoveDeadRunDebris(const std::string& folder, const std::string& prefix, const std::string& suffix,
                        DebrisKind kind)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    // Paths are collected first and deleted after closedir, so the deletions do not disturb the
    // directory scan.
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t pid = PidOfUniqueName(entry->d_name, prefix, suffix);
        // A process id reused by another program counts as alive, so that debris stays for now.
        if (pid == 0 || pid == ::getpid() || ProcessAlive(pid))
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat st {};
        // Only real entries of our own: never a link, never someone else's.
        if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid())
            continue;
        if (kind == DebrisKind::kFolder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))
            stale.push_back(path);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& path : stale) {
        std::error_code ec;
        if (kind == DebrisKind::kFolder)
            std::filesystem::remove_all(path, ec);
        else
            std::filesystem::remove(path, ec);
        removed += ec ? 0 : 1;
    }
    return removed;
}

} // namespace RunCleanup
