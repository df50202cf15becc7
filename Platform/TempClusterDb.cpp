/*
 * Gives a run a private folder for its cluster database and takes it away again. The constructor
 * makes the folder and registers it with RunCleanup; Remove, which the destructor also calls,
 * deletes it and ends the registration. A database worth keeping must be moved out with KeepAs
 * before that.
 */
#include "Platform/TempClusterDb.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
    // Trailing slashes go, but a lone "/" stays: "/tmp//" becomes "/tmp".
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base;
}

TempClusterDb::TempClusterDb(const std::string& prefix, const std::string& fileName)
{
    std::string pattern = BaseFolder() + "/" + prefix + std::to_string(::getpid()) + "-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, zero-terminated buffer. If it
    // fails, both paths stay empty and Remove has nothing to do.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr)
        return;
    m_folder = buf.data();
    m_databasePath = m_folder + "/" + fileName;
    m_cleanupKey = RunCleanup::Register(m_folder);
}

TempClusterDb::~TempClusterDb()
{
    Remove();
}

void TempClusterDb::Remove()
{
    if (m_folder.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec); // the result is not looked at
    // The registration ends only after the deletion, so a signal in between still finds the folder
    // registered. The cleared paths make a second Remove harmless.
    RunCleanup::Unregister(m_cleanupKey);
    m_folder.clear();
    m_databasePath.clear();
}

bool TempClusterDb::KeepAs(const std::string& target, std::string& error) const
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (m_databasePath.empty() || !fs::is_regular_file(m_databasePath, ec)) {
        error = "the run made no cluster database";
        return false;
    }
    if (target.empty()) {
        error = "no file name";
        return false;
    }
    const fs::path to(target);
    if (to.has_parent_path()) {
        fs::create_directories(to.parent_path(), ec);
        if (ec) {
            error = "cannot make the folder " + to.parent_path().string() + ": " + ec.message();
            return false;
        }
    }
    // symlink_status does not follow a link, so a link to a folder passes this check and is itself
    // replaced by the rename.
    if (fs::is_directory(fs::symlink_status(to, ec))) {
        error = "it is a folder";
        return false;
    }
    fs::rename(m_databasePath, to, ec);
    if (!ec)
        return true;
    if (ec != std::errc::cross_device_link) {
        error = ec.message();
        return false;
    }
    // Another file system: a copy under a fresh name beside the target, then renamed into place.
    std::string pattern = target + ".part-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = std::string("cannot make a file beside it: ") + std::strerror(errno);
        return false;
    }
    ::close(fd);
    const std::string part = name.data();
    // mkstemp has already created the empty part file, hence overwrite_existing. Copy and rename
    // share ec, so a failure of either removes the part file.
    fs::copy_file(m_databasePath, part, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::rename(part, to, ec);
    if (ec) {
        error = ec.message();
        std::error_code ignored;
        fs::remove(part, ignored);
        return false;
    }
    return true;
}

int TempClusterDb::RemoveStale(const std::string& prefix)
{
    return RunCleanup::RemoveDeadRunDebris(BaseFolder(), prefix, "", RunCleanup::DebrisKind::kFolder);
}
