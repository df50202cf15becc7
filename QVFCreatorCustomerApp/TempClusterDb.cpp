/*
 * Gives a run its own folder and database path, and deletes the folder again. The process id in
 * the folder name links the two halves: the constructor writes it, and a later run's RemoveStale
 * reads it back to tell whether the owner still lives. An empty m_folder means there is nothing to
 * remove.
 */
#include "QVFCreatorCustomerApp/TempClusterDb.h"

#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "Platform/Platform.h"
#include "Platform/RunCleanup.h"

std::string TempClusterDb::BaseFolder()
{
    std::string base = Platform::GetEnv("TEMP");
    if (base.empty())
        base = "/tmp";
    // "/data/tmp//" becomes "/data/tmp"; the size test keeps a bare "/" from becoming empty.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base;
}

TempClusterDb::TempClusterDb()
{
    std::string pattern = BaseFolder() + "/" + kFolderPrefix + std::to_string(::getpid()) + "-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr)
        return;
    m_folder = buf.data();
    m_databasePath = m_folder + "/db.dbs";
    m_cleanupKey = RunCleanup::Register(m_folder);
}

TempClusterDb::~TempClusterDb()
{
    Remove();
}

void TempClusterDb::Remove()
{
    // Makes a second call harmless, such as the destructor's after an explicit Remove.
    if (m_folder.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec); // the result is not looked at
    // Unregistered only after the deletion, so a signal arriving meanwhile still finds the folder
    // registered.
    RunCleanup::Unregister(m_cleanupKey);
    m_folder.clear();
    m_databasePath.clear();
}

int TempClusterDb::RemoveStale()
{
    const std::string base = BaseFolder();
    DIR* dir = ::opendir(base.c_str());
    if (dir == nullptr)
        return 0;
    // Collected first and deleted after closedir, so the directory does not change while readdir
    // walks it.
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t pid = RunCleanup::PidOfUniqueName(name, kFolderPrefix, "");
        if (pid == 0 || pid == ::getpid() || RunCleanup::ProcessAlive(pid))
            continue;
        struct stat st {};
        const std::string path = base + "/" + name;
        // Only real folders of our own: never a link, never someone else's.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        stale.push_back(path);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& path : stale) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        removed += ec ? 0 : 1;
    }
    return removed;
}
