// Thin operating-system layer: tick counter, local time, thread id, program folder, user and host
// names, debugger output and the conversion of built-in backslash paths to native ones.
// Everything the rest of the code needs of the operating system goes through here.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace Platform {

// Milliseconds since an arbitrary start, monotonic, wrapping after 2^32 ms (like GetTickCount).
uint32_t GetTickCount();

// Tests may replace the tick source (nullptr restores the monotonic clock).
using TickSource = uint32_t (*)();
void SetTickSource(TickSource source);

// Broken-down local time of "now" (localtime_r). Tests may replace the clock (nullptr restores it).
struct tm LocalTimeNow();
using TimeSource = time_t (*)();
void SetTimeSource(TimeSource source);

// Numeric id of the calling thread (the kernel thread id).
uint32_t CurrentThreadId();

// Full path of the running program, UTF-8 (from /proc/self/exe).
std::string ModulePath();
// Folder of the running program with a trailing '/', UTF-8.
std::string ModuleFolder();
// Tests may place the "program folder" elsewhere (empty restores the real one).
void SetModuleFolderOverride(const std::string& folder);

// Login name of the current user and the computer's host name ("" when unknown).
std::string UserName();
std::string HostName();

// Built-in paths are written with backslashes; turn them into a path the OS understands
// ('\' -> '/'). Use this at the point where a file is opened or a folder created.
std::string NativePath(std::string_view path);

// Text for a debugger, written to stderr only when the environment variable QVF_DEBUG_OUTPUT=1.
void DebugOutput(const char* text);

// Environment variable or "" when unset.
std::string GetEnv(const char* name);

// Hook for the tests of interrupted runs: when the environment variable QVF_TEST_HOLD is
// "<point>:<file>" and point matches, creates <file> and waits (at most 60 s) until it is
// removed. Does nothing otherwise.
void TestHold(const char* point);

// Hook for the tests of failed blocks: true when the environment variable QVF_TEST_DAMAGE names
// the part ("routing", "guidance", "road-names", "map", "geocoding", "tmc" or "poi"), whose
// writer then damages the first record it builds before reading it back.
bool TestDamage(const char* part);

} // namespace Platform
