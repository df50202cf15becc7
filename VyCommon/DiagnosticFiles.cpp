/*
 * Works out where developer output goes and creates the files there. Folder() reads the setting,
 * PathOf puts relative names below it, and CreateFresh takes its path as given without adding the
 * folder. A thread-local pointer to the innermost Held changes what Folder() and CreateFresh do on
 * that thread.
 */
#include "VyCommon/DiagnosticFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "Platform/Platform.h"
#include "Platform/SettingsStore.h"

namespace DiagnosticFiles {
const char* const kSettingsKey = "Software\\Tolvane\\QVFCreator\\Diagnostics";
const char* const kFolderValue = "Folder";

namespace {
thread_local Held* t_diagnosticFilesHeld = nullptr;
} // namespace

// The holds of a thread form a stack linked through m_outer, so they must end in reverse order and
// on the thread that made them.
Held::Held() : m_outer(t_diagnosticFilesHeld)
{
    t_diagnosticFilesHeld = this;
}

Held::~Held()
{
    t_diagnosticFilesHeld = m_outer;
}

std::string Folder()
{
    if (t_diagnosticFilesHeld != nullptr)
        return "";
    std::string folder = Platform::NativePath(SettingsStore::Instance().GetString(kSettingsKey, kFolderValue, ""));
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string PathOf(const std::string& name)
{
    const std::string native = Platform::NativePath(name);
    if (!native.empty() && native[0] == '/')
        return native;
    return Folder() + native;
}

namespace {
void SetError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}
} // namespace

FILE* CreateFresh(const std::string& path, std::string* error)
{
    if (t_diagnosticFilesHeld != nullptr) {
        t_diagnosticFilesHeld->m_wanted = true;
        SetError(error, "held");
        return nullptr;
    }
    const std::string native = Platform::NativePath(path);
    if (native.empty() || native.back() == '/') {
        SetError(error, "no file name");
        return nullptr;
    }
    const std::filesystem::path parent = std::filesystem::path(native).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec) {
            SetError(error, "cannot create folder " + parent.string() + ": " + ec.message());
            return nullptr;
        }
    }
    // lstat describes a symbolic link itself, not its target, so a link to a folder or device
    // still passes the type test and is the thing unlinked.
    struct stat st;
    if (lstat(native.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            SetError(error, native + " exists and is not a regular file");
            return nullptr;
        }
        if (unlink(native.c_str()) != 0) {
            SetError(error, "cannot remove " + native + ": " + strerror(errno));
            return nullptr;
        }
    }
    // O_EXCL makes this fail if something has taken the name again since the unlink, instead of
    // opening it.
    const int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetError(error, "cannot create " + native + ": " + strerror(errno));
        return nullptr;
    }
    FILE* f = fdopen(fd, "w");
    if (!f) {
        // The reason is recorded before the clean-up, because close and unlink may overwrite
        // errno. After a failed fdopen the descriptor is still owned here, and the new empty file
        // must go too.
        SetError(error, "cannot open " + native + ": " + strerror(errno));
        close(fd);
        unlink(native.c_str());
        return nullptr;
    }
    return f;
}
} // namespace DiagnosticFiles
