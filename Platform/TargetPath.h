// Checks of a file a run is about to replace.
//
// A target that exists must be a regular file, or a link (a chain of links) to one: a FIFO, a
// device, a folder or a socket is refused. A link is written through: the file it names is
// replaced in its own folder and the link stays. A link naming nothing yet names the file to
// create.
#pragma once

#include <string>
#include <vector>

namespace TargetPath {

// The file that writing to path replaces (path itself, or what its links name). False with a
// reason ("is not a regular file", "has too many levels of links") when the target is refused.
bool Resolve(const std::string& path, std::string& resolved, std::string& reason);

// True when both paths name the same existing file (links followed; also two hard links).
bool SameFile(const std::string& a, const std::string& b);

// The check a run makes of a file it is about to write (its target, its log) before anything is
// written: refused when it cannot be resolved (Resolve) or when it is, or links to, one of the
// files the run reads. 'role' names the file in the message ("target", "log file"). False with
// the error line ("ERROR: The target x is the input file y!"); an empty entry of readFiles is
// skipped.
bool CheckWritable(const std::string& path, const char* role, const std::vector<std::string>& readFiles,
                   std::string& errorLine);

} // namespace TargetPath
