/*
 * Decides which file a write to a given path would really replace, and refuses targets that must
 * not be overwritten. CheckWritable first lets Resolve follow the links by hand, then compares the
 * result with the run's input files through SameFile. Nothing is created or changed on disk here.
 */
#include "Platform/TargetPath.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace TargetPath {

namespace {

// Resolve follows up to 40 links: with 41, the last pass still finds a link and the path is
// refused, so a loop of links ends too.
constexpr int kMaxLinks = 40;

std::string FolderOf(const std::string& path)
{
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos)
        return std::string();
    return path.substr(0, cut + 1);
}

} // namespace

bool Resolve(const std::string& path, std::string& resolved, std::string& reason)
{
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            resolved = current; // nothing there yet: the file is created
            return true;
        }
        if (S_ISREG(st.st_mode)) {
            resolved = current;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            reason = "is not a regular file";
            return false;
        }
        // readlink writes no terminating zero, so the string is built from the returned length; n
        // is above 0, which makes target[0] valid.
        std::vector<char> buf(PATH_MAX + 1);
        const ssize_t n = ::readlink(current.c_str(), buf.data(), PATH_MAX);
        if (n <= 0) {
            reason = "is a link that cannot be read";
            return false;
        }
        const std::string target(buf.data(), static_cast<size_t>(n));
        // A relative link counts from the link's own folder: /a/b/link naming ../c becomes
        // /a/b/../c.
        current = target[0] == '/' ? target : FolderOf(current) + target;
    }
    reason = "has too many levels of links";
    return false;
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool CheckWritable(const std::string& path, const char* role, const std::vector<std::string>& readFiles,
                   std::string& errorLine)
{
    std::string resolved;
    std::string reason;
    if (!Resolve(path, resolved, reason)) {
        errorLine = "ERROR: The " + std::string(role) + " " + path + " " + reason + "!";
        return false;
    }
    for (const std::string& input : readFiles) {
        if (!input.empty() && SameFile(resolved, input)) {
            errorLine = "ERROR: The " + std::string(role) + " " + path + " is the input file " + input + "!";
            return false;
        }
    }
    return true;
}

} // namespace TargetPath
