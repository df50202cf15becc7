// File and process utilities of the sync tool.
//
// Paths use '/' and folders are passed with a trailing '/'. Folder operations never follow a
// symbolic link out of the folder they work on: a link whose target lies outside is skipped
// when searching and copying and removed itself (never its target) when deleting; a target
// that is a link is replaced, never written through.
//
// Folders are worked through in name order (synctool/Common/NameOrder.h), whatever order the file
// system lists them in.
//
// File masks are matched like the Windows shell does: '*' and '?' wildcards, letters without
// regard to case, and "*.*" matches every name (with a dot or without).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace SyncTool {

class SyncFile;

// ---- outside programs ----------------------------------------------------------------------

// The argument vector a run gets: the program path's file name (after the last '/' or '\'),
// then the arguments, one element each. No shell ever sees it.
std::vector<std::string> ProgramArguments(const std::string& programPath, const std::vector<std::string>& arguments);

// Starts programPath with those arguments in workingFolder ("" keeps the current one), with the
// calling environment and no descriptors but 0 to 2; waits for its end while the user interface
// keeps handling events (WaitForProcessWithMessages). True when the program was started, once
// it has ended; its exit status is not looked at. False when it could not be started, and when
// another run is still waiting (a second action started from inside the wait is refused).
// `hide` asks for no window; Linux programs started this way have none.
bool ProcessRunner(const std::string& programPath, const std::vector<std::string>& arguments,
                   const std::string& workingFolder, bool hide = true);

// ProcessRunner that also sets the variables of `environment` ("NAME=value", replacing a variable
// of that name) for the program and reports how it ended: its exit status when it exited, -1
// when a signal ended it or the wait failed. False (exitStatus untouched) when it was not started.
bool RunProgram(const std::string& programPath, const std::vector<std::string>& arguments,
                const std::string& workingFolder, const std::vector<std::string>& environment, int& exitStatus);

// Waits for the child `pid` to end, pumping the user interface's events meanwhile. True when it
// ended (and was reaped; its wait status goes to *status when given), false when the wait failed.
bool WaitForProcessWithMessages(int pid, int* status = nullptr);

// True while a ProcessRunner waits.
bool ProcessRunning();

// ---- folders -------------------------------------------------------------------------------

bool MatchesMask(const std::string& name, const std::string& mask);

// The real path of path (links resolved), "" when there is nothing.
std::string RealPath(const std::string& path);
// path is root or lies below it (both real paths).
bool PathInside(const std::string& path, const std::string& root);
// What an entry is for work inside the folder whose real path is root: a link counts as what it
// points to only when that lies inside root; anything else but a file or folder is Skip.
enum class EntryKind { Missing, File, Folder, Skip };
EntryKind KindInside(const std::string& path, const std::string& root);

// Appends folder + name of every file matching mask to paths and its name to names; enters
// sub-folders whose names match the mask.
void FindFilesRecursive(const std::string& folder, std::vector<std::string>& paths, std::vector<std::string>& names,
                        const std::string& mask);

// Copies the files matching mask (and whole sub-folders matching it) from source to target with
// the progress window: "Kopiere\n" + file name. True when every file was copied; false when
// there was none, or at the first failure.
bool CopyTreeWithProgress(const std::string& source, const std::string& target, const std::string& mask);

// Deletes what `pattern` (folder + mask, such as ".../pois/*.*") matches, folders with their
// contents; the folder of the pattern stays. With showProgress: the progress window 0..100
// ("Entferne Dateien...", then "Entferne\n" + the item's folder). True when everything went.
bool DeleteTreeWithProgress(const std::string& pattern, bool showProgress);

// A file or folder of that name in folder (which ends with '/').
bool FileExists(const std::string& folder, const std::string& name);

// ---- length-prefixed strings (signed 32-bit little-endian length, then one byte a character)

bool WriteLengthPrefixedString(SyncFile& file, const std::string& text);
// A non-positive length gives ""; a length running past the end of the file gives "" and false
// (a truncated file), and the file position is left after what could be read.
bool ReadLengthPrefixedString(SyncFile& file, std::string& text);

// ---- the program ---------------------------------------------------------------------------

std::string GetProgramPath();
// The program's folder with a trailing '/'.
std::string GetModuleDirectory();
// The folder part of a path up to and including its last '/' or '\'; "/" when it has none.
std::string DirectoryOfPath(const std::string& path);

// The folder for temporary files with a trailing '/': $TEMP, else $TMPDIR, else /tmp (the first
// that is set); "" when it is not a folder.
std::string TemporaryFolder();

// Binary resources built into the program, found by type name and number.
void RegisterResource(const std::string& typeName, int number, std::string bytes);
// Creates (or truncates) target and writes the resource in one write; a resource that is not
// there gives an empty file. True when the target file could be created and the resource was
// written whole (false for a full disk, the file then cut short).
bool ExtractResourceToFile(const std::string& typeName, int number, const std::string& targetPath);

// ---- numbers and texts ---------------------------------------------------------------------

// The digits '0'..'9' in order, a '-' only before the first kept digit; everything else is
// ignored. No digit gives 0; beyond the 32-bit range the value stops at INT32_MAX / INT32_MIN.
int32_t ParseInt(const std::string& text);
// Trimmed; more than 11 characters gives 0.0; else a C decimal number ('.' as decimal point,
// whatever the locale), read as far as it fits; no number gives 0.0.
double ParseDouble(const std::string& text);
// Like ParseDouble without the length limit (coordinates of any precision).
double ParseDoubleAnyLength(const std::string& text);
// (ReadDecimalPrefix, synctool/Common/DecimalText.h, gives the number's text as well.)
// A copy with A..Z made lower case.
std::string ToLower(const std::string& text);
// A copy without leading and trailing blanks (space, tab, CR, LF, vertical tab, form feed).
std::string TrimBlanks(const std::string& text);

} // namespace SyncTool
