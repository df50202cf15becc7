// The temporary file a map is written to before it replaces its target.
//
// Create makes "<target>.<process id>-XXXXXX.tmp" in the target's own folder (so the final
// rename stays on one file system), exclusively and without following a link: two runs never
// write the same temporary file and a planted file or link is never opened. The name is
// registered with RunCleanup while it exists. Publish closes the file and renames it onto the
// target; on every other way out (failure, exception) the destructor closes and removes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class File;

class TempMapFile {
public:
    TempMapFile() = default;
    TempMapFile(const TempMapFile&) = delete;
    TempMapFile& operator=(const TempMapFile&) = delete;
    ~TempMapFile();

    // target: the file to replace in the end (links already resolved). False (errno set) when
    // no temporary file could be created.
    bool Create(const std::string& target);
    File* GetFile() const { return m_file.get(); }
    const std::string& Path() const { return m_path; }
    // Closes the file and renames it onto the target. False when the rename failed (the
    // temporary file is then removed by the destructor).
    bool Publish();
    // Closes and removes the temporary file now.
    void Discard();

    // Removes the temporary files of target left by runs whose process is gone; answers how
    // many were removed.
    static int RemoveStale(const std::string& target);

private:
    std::unique_ptr<File> m_file;
    std::string m_path;
    std::string m_target;
    uint64_t m_cleanupKey = 0;
};
