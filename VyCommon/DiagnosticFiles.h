#pragma once
// Files the compiler writes for a developer: EPS pictures, poly-line dumps and the
// self-intersection report of the simplification.
//
// They go to the diagnostics folder named by the setting
//     [Software\Tolvane\QVFCreator\Diagnostics]
//     Folder=sz:/var/tmp/qvf-diagnostics
// (relative folders are taken from the working folder; without the setting the working folder
// itself is used). Each file is created fresh: missing folders are made, a regular file or a
// symbolic link already at the name is removed (never the file a link points to), and the new
// file is created exclusively without following links. Anything else at the name (a folder, a
// FIFO, a device) is left alone and the creation fails.

#include <cstdio>
#include <string>

namespace DiagnosticFiles {
extern const char* const kSettingsKey; // "Software\Tolvane\QVFCreator\Diagnostics"
extern const char* const kFolderValue; // "Folder"

// The folder from the setting, in native form with a trailing '/', or "" for the working folder.
std::string Folder();
// An absolute name as it is; a relative one inside Folder().
std::string PathOf(const std::string& name);
// Creates the file fresh as described above (the name in native or backslash form) and opens
// it for writing; null on failure, with the reason in *error when given.
FILE* CreateFresh(const std::string& path, std::string* error = nullptr);

// While one lives on a thread, that thread writes no diagnostic file: CreateFresh answers null
// (reason "held") and Folder() the working folder, without asking the settings, and the hold
// notes that a file was asked for. Work done ahead on a worker for another thread finds so that
// it would have written one, and is done again where the file may be written. Nests: the
// innermost hold of the thread notes.
class Held {
public:
    Held();
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    // Whether CreateFresh was called on the thread while this hold was the innermost.
    bool Wanted() const { return m_wanted; }

private:
    friend FILE* CreateFresh(const std::string& path, std::string* error);
    Held* m_outer;
    bool m_wanted = false;
};
} // namespace DiagnosticFiles
