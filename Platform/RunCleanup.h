// Files and folders a run must not leave behind, however it ends.
//
// Whoever creates a temporary file or folder registers its path and unregisters it once the
// path is gone or has become a result (a temporary map renamed onto its target). RemoveAll
// removes every registered path; the console program calls it when a signal stops the run,
// from the one thread that handles the signals. Folders are removed with their content.
//
// ProcessAlive and the name helpers let a later run recognise the debris of a run whose
// process is gone (killed with SIGKILL): the private names carry the process id.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace RunCleanup {

// Registers a path; the answer is the key to unregister it with.
uint64_t Register(const std::string& path);
void Unregister(uint64_t key);
// Removes every registered path (files and folders) and forgets them. Safe to call while
// other threads register and unregister.
void RemoveAll();
// Number of registered paths (for tests).
size_t Count();

// True when a process of this id exists (also one of another user).
bool ProcessAlive(pid_t pid);

// A file created exclusively under a fresh name "<prefix><pid>-<6 letters><suffix>", with
// O_CREAT | O_EXCL | O_NOFOLLOW: a planted file or link of that name is never opened. Answers
// the open descriptor (-1 with errno when no name could be made) and the path.
int CreateUniqueFile(const std::string& prefix, const std::string& suffix, std::string& path);
// The process id embedded in a name made by CreateUniqueFile or by a folder of the form
// "<prefix><pid>-<6 characters><suffix>"; 0 when the name is not of that form.
pid_t PidOfUniqueName(const std::string& name, const std::string& prefix, const std::string& suffix);

// What a dead run left behind: its private folders, or its temporary files.
enum class DebrisKind { kFolder, kFile };
// Removes the entries of folder named "<prefix><pid>-<6 characters><suffix>" whose process is
// gone (never this process's own) that are of the kind asked for, not a link, and owned by this
// user; folders go with their content. Answers the number removed.
int RemoveDeadRunDebris(const std::string& folder, const std::string& prefix, const std::string& suffix,
                        DebrisKind kind);

} // namespace RunCleanup
