/*
 * Runs outside programs, lists, copies and deletes folder trees, keeps a table of built-in
 * resources, and converts small values to and from text or files. Long work stays on the calling
 * thread and calls PumpEvents between steps, so other code of the program can run in the middle of
 * it. Copying and deleting first collect the entries and then act on the list, which gives the
 * progress window its total. The helpers join folder and name by plain concatenation, so a folder
 * must already end in '/' when it reaches them.
 */
#include "synctool/FileUtils.h"

#include "Platform/LocalFiles.h"

#include "Platform/Platform.h"
#include "synctool/Common/DecimalText.h"
#include "synctool/Common/NameOrder.h"
#include "synctool/SyncUi.h"
#include "synctool/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace SyncTool {

// ---- outside programs ----------------------------------------------------------------------

namespace {
// Set while RunProgram waits. Events pumped during that wait may lead back into RunProgram, which
// then refuses. It is a plain bool, a guard against re-entry on one thread and not between
// threads.
bool g_processRunning = false;

std::string AfterLastSeparator(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}
} // namespace

std::vector<std::string> ProgramArguments(const std::string& programPath, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv;
    argv.reserve(arguments.size() + 1);
    // The first argument is by convention the program's name; the file to start is passed to
    // posix_spawn separately.
    argv.push_back(AfterLastSeparator(programPath));
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

bool ProcessRunning()
{
    return g_processRunning;
}

namespace {

// Starts the program; the pid, or -1 when it could not be started.
pid_t StartProgram(const std::string& programPath, const std::vector<std::string>& arguments,
                   const std::string& workingFolder, const std::vector<std::string>& environment)
{
    std::vector<std::string> args = ProgramArguments(programPath, arguments);
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay unchanged until posix_spawn has
    // returned.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The caller's environment less the variables given, then the given ones.
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // Names are compared up to '='. An inherited entry left beside a given one would usually
        // win, since getenv takes the first it finds.
        for (const std::string& given : environment)
            replaced = replaced || given.substr(0, given.find('=')) == name;
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    // The child keeps descriptors 0, 1 and 2 only, so it does not hold files or sockets of this
    // program open.
    bool ok = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    if (ok && !workingFolder.empty())
        ok = posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str()) == 0;
    pid_t pid = -1;
    // No search along PATH takes place. The folder change happens in the child before the program
    // is loaded, so a relative programPath is looked up from workingFolder.
    if (ok)
        ok = posix_spawn(&pid, programPath.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return ok ? pid : -1;
}

} // namespace

// True means that the program was started, not that it succeeded. exitStatus is then its exit
// code, or -1 when a signal ended it or the wait failed; when the result is false exitStatus is
// left untouched.
bool RunProgram(const std::string& programPath, const std::vector<std::string>& arguments,
                const std::string& workingFolder, const std::vector<std::string>& environment, int& exitStatus)
{
    if (g_processRunning)
        return false;
    const pid_t pid = StartProgram(programPath, arguments, workingFolder, environment);
    if (pid < 0)
        return false;
    g_processRunning = true;
    int status = 0;
    const bool ended = WaitForProcessWithMessages(pid, &status);
    g_processRunning = false;
    exitStatus = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

// Drops the exit code, so callers that need to know how the program ended must use RunProgram.
bool ProcessRunner(const std::string& programPath, const std::vector<std::string>& arguments,
                   const std::string& workingFolder, bool /*hide*/)
{
    int exitStatus = 0;
    return RunProgram(programPath, arguments, workingFolder, {}, exitStatus);
}

bool WaitForProcessWithMessages(int pid, int* waitStatus)
{
    // The descriptor becomes readable when the child ends, so poll can return early. Where the
    // kernel lacks the call it is negative and the loop sleeps in slices of 10 ms instead.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    bool ended = false;
    for (;;) {
        int status = 0;
        // WNOHANG returns 0 while the child runs, which keeps the loop free to pump events. An
        // error other than EINTR, such as a child already collected elsewhere, ends the wait with
        // false.
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            ended = true;
            if (waitStatus)
                *waitStatus = status;
            break;
        }
        if (r < 0 && errno != EINTR)
            break;
        // Sleep until the child ends or a short slice has passed, then let the window work.
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            poll(&p, 1, 10);
        } else {
            const timespec slice{0, 10 * 1000 * 1000};
            nanosleep(&slice, nullptr);
        }
        PumpEvents();
    }
    if (pidfd >= 0)
        close(pidfd);
    return ended;
}

// ---- folders -------------------------------------------------------------------------------

namespace {

char Lower(char c)
{
    // Changes ASCII letters only, so the bytes of UTF-8 characters pass unchanged and the locale
    // has no say.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares bytes, ignoring ASCII case, and must use up the whole name; '?' stands for one byte,
// not for one UTF-8 character.
bool WildMatch(const char* n, const char* m)
{
    // Iterative '*' matching with one backtrack point.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*n) {
        if (*m == '*') {
            star = m++;
            resume = n;
        } else if (*m == '?' || (*m && Lower(*m) == Lower(*n))) {
            ++m;
            ++n;
        } else if (star) {
            // Lets the last '*' take one more byte and tries again. "*.bmp" on "a.b.bmp" gets as
            // far as ".b", fails at the second point, and then matches from there.
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up; what is left of the mask may only be stars, which match nothing.
    while (*m == '*')
        ++m;
    return *m == 0;
}

// Names in folder matching mask, "." and ".." left out, in name order.
std::vector<std::string> Matches(const std::string& folder, const std::string& mask)
{
    std::vector<std::string> names;
    // An empty folder text means the current folder. One that cannot be opened gives an empty
    // list, which callers cannot tell from a folder without matches.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return names;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && MatchesMask(name, mask))
            names.push_back(name);
    }
    ::closedir(dir);
    // The folder is closed and its list complete before a caller descends or deletes, so deep
    // trees do not pile up open folders.
    std::sort(names.begin(), names.end(), SyncNames::NameOrderLess);
    return names;
}

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// Fills paths and names in step, one entry in each for a file. The mask applies to folders too:
// with "*.bmp" a folder is entered only if its own name matches.
void Find(const std::string& folder, const std::string& root, std::vector<std::string>& paths,
          std::vector<std::string>& names, const std::string& mask)
{
    for (const std::string& name : Matches(folder, mask)) {
        const std::string path = folder + name;
        switch (KindInside(path, root)) {
        case EntryKind::Folder:
            Find(path + "/", root, paths, names, mask);
            break;
        case EntryKind::File:
            paths.push_back(path);
            names.push_back(name);
            break;
        default:
            break;
        }
    }
}

// A folder that is a real folder (not a link), made when missing.
bool MakeFolder(const std::string& folder)
{
    std::string path = folder;
    // With a trailing '/' lstat would follow a link and take it for a real folder, so the slashes
    // are cut first.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (::mkdir(path.c_str(), 0755) == 0)
        return true;
    struct stat st {};
    // errno still comes from mkdir and must be tested before lstat, which may change it.
    return errno == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the target folders while it lists the files, so each file's folder exists before the first
// copy. The mask counts at the top level only; below it everything is taken.
bool ListForCopy(const std::string& source, const std::string& target, const std::string& mask, const std::string& root,
                 std::vector<std::string>& from, std::vector<std::string>& to)
{
    if (!MakeFolder(target))
        return false;
    bool ok = true;
    for (const std::string& name : Matches(source, mask)) {
        switch (KindInside(source + name, root)) {
        case EntryKind::Folder:
            // The call stands before "&& ok", so a subfolder that fails does not keep the ones
            // after it from being listed.
            ok = ListForCopy(source + name + "/", target + name + "/", "*.*", root, from, to) && ok;
            break;
        case EntryKind::File:
            from.push_back(source + name);
            to.push_back(target + name);
            break;
        default:
            break;
        }
    }
    return ok;
}

// Copies one file; the target is replaced by a rename, so a link in its place is replaced and
// never written through.
bool CopyOneFile(const std::string& from, const std::string& to)
{
    SyncFile in;
    if (!in.Open(from, SyncFile::Mode::Read))
        return false;
    struct stat st {};
    // Carries over the read, write and execute bits only; the set-user-ID, set-group-ID and sticky
    // bits are masked off.
    const mode_t mode = ::stat(from.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0644;
    // Written beside the target and renamed over it once on the disk: a card pulled out right
    // after the copy holds the old file or the whole new one.
    LocalFiles::AtomicFile out(to, mode);
    if (!out.Open())
        return false;
    char buffer[65536];
    for (;;) {
        const size_t n = in.Read(buffer, sizeof buffer);
        // Zero bytes can mean the end or a read error. Commit is reached only when there was no
        // error, so a source that breaks off does not replace the target.
        if (n == 0)
            return !in.Failed() && out.Commit();
        if (!out.Write(buffer, n))
            return false;
    }
}

std::string FolderOfItem(const std::string& path)
{
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

void ListForDelete(const std::string& folder, const std::string& mask, std::vector<std::string>& files,
                   std::vector<std::string>& folders)
{
    for (const std::string& name : Matches(folder, mask)) {
        const std::string path = folder + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) { // a real folder; a link to one is removed as a file
            // A folder is added after its contents, so removing the folders in list order finds
            // the inner ones gone before the outer ones.
            ListForDelete(path + "/", "*", files, folders);
            folders.push_back(path);
        } else {
            files.push_back(path);
        }
    }
}

} // namespace

// Resolves links and ".." and gives "" on failure, which PathInside counts as being inside
// nothing.
std::string RealPath(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string result = real;
    std::free(real);
    return result;
}

// Compares texts only, so both paths should already be resolved, and root must not end in '/'
// unless it is "/". The check for '/' after the prefix keeps "/a/bc" out of "/a/b".
bool PathInside(const std::string& path, const std::string& root)
{
    if (root.empty() || path.empty())
        return false;
    if (root == "/")
        return true;
    return path == root ||
           (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

EntryKind KindInside(const std::string& path, const std::string& root)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return EntryKind::Missing;
    if (S_ISLNK(st.st_mode)) {
        // A link counts as what it points to, but only if that lies inside root; a dangling one
        // resolves to "" and is skipped. stat then refills st, so the tests below judge the target
        // and not the link.
        if (!PathInside(RealPath(path), root) || ::stat(path.c_str(), &st) != 0)
            return EntryKind::Skip;
    }
    if (S_ISDIR(st.st_mode))
        return EntryKind::Folder;
    if (S_ISREG(st.st_mode))
        return EntryKind::File;
    return EntryKind::Skip;
}

bool MatchesMask(const std::string& name, const std::string& mask)
{
    // "*.*" takes names without a point as well, as on Windows; WildMatch alone would insist on
    // the point.
    if (mask == "*.*" || mask == "*")
        return true;
    return WildMatch(name.c_str(), mask.c_str());
}

void FindFilesRecursive(const std::string& folder, std::vector<std::string>& paths, std::vector<std::string>& names,
                        const std::string& mask)
{
    const std::string start = WithSlash(folder);
    // Links are judged against the resolved start folder, so a start that is itself reached
    // through a link still has its inner links followed.
    Find(start, RealPath(start), paths, names, mask);
}

bool CopyTreeWithProgress(const std::string& source, const std::string& target, const std::string& mask)
{
    const std::string from = WithSlash(source);
    std::vector<std::string> sources;
    std::vector<std::string> targets;
    // Having nothing to copy counts as failure, and so does a target folder that could not be
    // made. No file has been copied then, but folders already made stay.
    if (!ListForCopy(from, WithSlash(target), mask, RealPath(from), sources, targets) || sources.empty())
        return false;
    ProgressWindow progress;
    progress.Show(static_cast<int>(sources.size()));
    for (size_t i = 0; i < sources.size(); ++i) {
        progress.SetPos(static_cast<int>(i + 1));
        progress.SetText("Kopiere\n" + AfterLastSeparator(sources[i]));
        // The first file that fails ends the copy; those copied before it stay in the target.
        if (!CopyOneFile(sources[i], targets[i]))
            return false;
        PumpEvents();
    }
    return true;
}

bool DeleteTreeWithProgress(const std::string& pattern, bool showProgress)
{
    const size_t cut = pattern.find_last_of('/');
    const std::string folder = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
    const std::string mask = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    ProgressWindow progress;
    if (showProgress) {
        progress.Show(100);
        progress.SetText("Entferne Dateien...");
        progress.SetPos(0);
    }
    std::vector<std::string> files;
    std::vector<std::string> folders;
    ListForDelete(folder, mask, files, folders);
    const size_t total = files.size() + folders.size();
    // Nothing to delete counts as success; leaving here also keeps step from dividing by a total
    // of 0.
    if (total == 0) {
        if (showProgress)
            progress.SetPos(100);
        return true;
    }
    bool ok = true;
    size_t k = 0;
    auto step = [&](const std::string& item) {
        ++k;
        if (showProgress) {
            progress.SetPos(static_cast<int>(k * 100 / total));
            progress.SetText("Entferne\n" + FolderOfItem(item));
        }
        PumpEvents();
    };
    // Files go first because rmdir removes only empty folders. A failure is remembered in the
    // result, but the rest is still tried.
    for (const std::string& file : files) {
        ok = ::unlink(file.c_str()) == 0 && ok;
        step(file);
    }
    for (const std::string& dir : folders) {
        ok = ::rmdir(dir.c_str()) == 0 && ok;
        step(dir);
    }
    return ok;
}

bool FileExists(const std::string& folder, const std::string& name)
{
    struct stat st {};
    // lstat looks at the entry itself, so a link counts as existing even when its target is gone.
    return ::lstat((folder + name).c_str(), &st) == 0;
}

// ---- length-prefixed strings ---------------------------------------------------------------

bool WriteLengthPrefixedString(SyncFile& file, const std::string& text)
{
    // The reader takes the length as a signed 32-bit number, so a longer text could not be read
    // back.
    if (text.size() > static_cast<size_t>(INT32_MAX))
        return false;
    const uint32_t n = static_cast<uint32_t>(text.size());
    // Lowest byte first whatever the host: a length of 300 is stored as 2C 01 00 00.
    const unsigned char length[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                     static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    return file.Write(length, 4) && file.Write(text);
}

bool ReadLengthPrefixedString(SyncFile& file, std::string& text)
{
    text.clear();
    unsigned char length[4];
    if (file.Read(length, 4) != 4)
        return false;
    const int32_t n =
        static_cast<int32_t>(static_cast<uint32_t>(length[0]) | static_cast<uint32_t>(length[1]) << 8 |
                             static_cast<uint32_t>(length[2]) << 16 | static_cast<uint32_t>(length[3]) << 24);
    // A length of 0 or below is an empty text and not an error; the position stays right behind
    // the 4 length bytes.
    if (n <= 0)
        return true;
    // Never trust the stated length further than the file reaches.
    const int64_t left = file.Length() - file.Position();
    if (left < n) {
        // Consumes what is left, so a caller that reads on meets the end of the file instead of
        // taking text bytes for the next length.
        std::string skipped(static_cast<size_t>(std::max<int64_t>(left, 0)), '\0');
        file.Read(skipped.data(), skipped.size());
        return false;
    }
    std::string bytes(static_cast<size_t>(n), '\0');
    if (file.Read(bytes.data(), bytes.size()) != bytes.size())
        return false;
    text = std::move(bytes);
    return true;
}

// ---- the program ---------------------------------------------------------------------------

std::string GetProgramPath()
{
    return Platform::ModulePath();
}

std::string GetModuleDirectory()
{
    return Platform::ModuleFolder();
}

std::string DirectoryOfPath(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    // A name without a separator gives "/", whereas FolderOfItem gives "" for it.
    return cut == std::string::npos ? std::string("/") : path.substr(0, cut + 1);
}

std::string TemporaryFolder()
{
    std::string folder = "/tmp";
    for (const char* name : {"TEMP", "TMPDIR"}) {
        if (const char* v = getenv(name); v != nullptr && *v != '\0') {
            folder = v;
            break;
        }
    }
    struct stat st {};
    // The first variable that is set and not empty decides, TEMP before TMPDIR. If it names no
    // folder the result is "", without falling back to "/tmp".
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return folder.back() == '/' ? folder : folder + "/";
}

namespace {
std::map<std::pair<std::string, int>, std::string>& Resources()
{
    // Created on first use, so registering works even from code that runs before main.
    static std::map<std::pair<std::string, int>, std::string> resources;
    return resources;
}
} // namespace

void RegisterResource(const std::string& typeName, int number, std::string bytes)
{
    // Registering the same type and number again replaces the earlier bytes.
    Resources()[{typeName, number}] = std::move(bytes);
}

bool ExtractResourceToFile(const std::string& typeName, int number, const std::string& targetPath)
{
    SyncFile out;
    if (!out.Open(targetPath, SyncFile::Mode::Write))
        return false;
    // A resource that was not registered gives true with nothing written to the target, so true
    // alone does not prove that the file holds the resource.
    const auto found = Resources().find({typeName, number});
    // A write that does not take the whole resource (a full disk) leaves a program that is cut short.
    return found == Resources().end() || out.Write(found->second);
}

// ---- numbers and texts ---------------------------------------------------------------------

int32_t ParseInt(const std::string& text)
{
    // Gathers the digits wherever they stand and skips everything else: "a1b2" gives 12. A minus
    // counts only before the first digit, so "-5" is -5 but "1-2" is 12.
    bool negative = false;
    bool kept = false;
    int64_t value = 0;
    for (char c : text) {
        if (c == '-' && !kept) {
            negative = true;
            kept = true;
        } else if (c >= '0' && c <= '9') {
            kept = true;
            // Digits stop counting once the value is past 2147483648. It can thus reach
            // 21474836489 at most, far within 64 bits, and the clamp below brings it into range.
            if (value <= static_cast<int64_t>(INT32_MAX) + 1)
                value = value * 10 + (c - '0');
        }
    }
    if (negative)
        value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::string TrimBlanks(const std::string& text)
{
    size_t b = 0;
    size_t e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

double ParseDouble(const std::string& text)
{
    const std::string t = TrimBlanks(text);
    // More than 11 characters after trimming count as 0.0, so "12.345678901" with its 12 gives
    // 0.0; ParseDoubleAnyLength has no such limit.
    return t.size() > 11 ? 0.0 : ParseDoubleAnyLength(t);
}

double ParseDoubleAnyLength(const std::string& text)
{
    std::string number;
    double value = 0.0;
    // The result can be ignored because value is set to 0.0 when there is no number. Text behind
    // the number is dropped: "3.5km" gives 3.5.
    ReadDecimalPrefix(text, number, value);
    return value;
}

std::string ToLower(const std::string& text)
{
    std::string out = text;
    // Letters outside A to Z keep their case, so this does not fold names the way NameOrderLess
    // does.
    for (char& c : out)
        c = Lower(c);
    return out;
}

} // namespace SyncTool
