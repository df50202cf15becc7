/*
 * Wraps operating system calls in small functions, some with replaceable sources. The tick and
 * time sources are atomic function pointers loaded on each call, null meaning the real clock; the
 * folder override is a string and therefore sits behind a mutex. Failed name, path and environment
 * lookups answer an empty string, while ModuleFolder falls back to the root folder.
 */
#include "Platform/Platform.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform {

namespace {
std::atomic<TickSource> g_tickSource{nullptr};
std::atomic<TimeSource> g_timeSource{nullptr};
std::mutex g_folderMutex;
std::string g_folderOverride;
} // namespace

uint32_t GetTickCount()
{
    if (TickSource src = g_tickSource.load())
        return src();
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // The cast keeps the low 32 bits: 4294967297 ms becomes 1. Unsigned subtraction of two ticks
    // stays right across one wrap.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

void SetTickSource(TickSource source)
{
    g_tickSource.store(source);
}

struct tm LocalTimeNow()
{
    time_t now = 0;
    if (TimeSource src = g_timeSource.load())
        now = src();
    else
        now = time(nullptr);
    struct tm out {};
    localtime_r(&now, &out);
    return out;
}

void SetTimeSource(TimeSource source)
{
    g_timeSource.store(source);
}

uint32_t CurrentThreadId()
{
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

std::string ModulePath()
{
    char buf[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0)
        return std::string();
    // readlink writes no terminating zero, so n has to mark the end of the string.
    return std::string(buf, static_cast<size_t>(n));
}

std::string ModuleFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_folderMutex);
        if (!g_folderOverride.empty()) {
            std::string f = g_folderOverride;
            if (f.back() != '/')
                f += '/';
            return f;
        }
    }
    std::string p = ModulePath();
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return "/";
    // The separator is kept: "/opt/app/run" gives "/opt/app/".
    return p.substr(0, slash + 1);
}

void SetModuleFolderOverride(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_folderOverride = folder;
}

std::string UserName()
{
    struct passwd pw {};
    struct passwd* result = nullptr;
    char buf[4096];
    // getpwuid_r returns 0 with a null result for a user without an entry, so both are checked
    // before USER is tried.
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_name)
        return result->pw_name;
    const char* env = getenv("USER");
    return env ? env : "";
}

std::string HostName()
{
    char buf[256] = {};
    // One byte less than the zeroed buffer leaves a terminating zero even when the name is cut.
    if (gethostname(buf, sizeof buf - 1) != 0)
        return std::string();
    return buf;
}

std::string NativePath(std::string_view path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

void DebugOutput(const char* text)
{
    // Evaluated once, on the first call; later changes of the variable have no effect.
    static const bool on = [] {
        const char* v = getenv("QVF_DEBUG_OUTPUT");
        return v && v[0] == '1';
    }();
    if (on && text)
        fputs(text, stderr);
}

std::string GetEnv(const char* name)
{
    const char* v = getenv(name);
    return v ? v : "";
}

bool TestDamage(const char* part)
{
    return GetEnv("QVF_TEST_DAMAGE") == part;
}

void TestHold(const char* point)
{
    const std::string value = GetEnv("QVF_TEST_HOLD");
    const size_t colon = value.find(':');
    if (colon == std::string::npos || value.compare(0, colon, point) != 0)
        return;
    const std::string file = value.substr(colon + 1);
    if (FILE* f = std::fopen(file.c_str(), "w"))
        std::fclose(f);
    // 6000 rounds of 10 ms make up the 60 s. If the file could not be created, access fails and
    // the wait ends at once.
    for (int i = 0; i < 6000 && ::access(file.c_str(), F_OK) == 0; ++i)
        ::usleep(10000);
}

} // namespace Platform
