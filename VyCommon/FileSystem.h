#pragma once
// Paths, existence tests, renaming and folder creation.
//
// Paths are in the system's own form: backslashes or slashes separate folders; they become
// native paths (Platform::NativePath) at the system call. Absolute are "\x", "/x" and "C:\x".

#include "VyCommon/MrString.h"

class FileSystem {
public:
    FileSystem() : m_baseFolder(MrString::Wide) {}
    virtual ~FileSystem();

    void SetBaseFolder(const MrString& folder) { m_baseFolder = MrString(MrString::Wide, folder); }
    const MrString& GetBaseFolder() const { return m_baseFolder; }

    // True when the file can be opened for reading.
    static bool FileExists(const char* path);
    static bool FileExists(const MrString& path);
    // Second and third characters a colon and a backslash (or slash), or a leading separator.
    static bool IsAbsolutePath(const MrString& path);
    // The name itself when absolute, else base folder + name.
    MrString ResolvePath(const MrString& name) const;
    // Moves 'from' to 'to'. With overwrite an existing target is replaced atomically (it stays
    // untouched when the move fails); without overwrite an existing target makes the move fail.
    bool Rename(const MrString& from, const MrString& to, bool overwrite);
    // Creates every missing folder of the path. Returns whether the last creation succeeded
    // (false when the full path already existed).
    bool CreateDirectoryPath(const MrString& path);

private:
    MrString m_baseFolder;
    void* m_searchHandle = nullptr; // directory search handle (none open in this program)
};
