// Local files written whole or not at all: the bytes go to a temporary file beside the target
// (created exclusively), which is renamed over the target once complete. A target that exists
// and is no regular file (a device, a pipe) is written directly.
#pragma once

#include <string>

namespace LocalFiles {

// Writes bytes to path; false (and no file changed or left behind) on any failure.
bool WriteAtomically(const std::string& path, const std::string& bytes, unsigned mode = 0644);

// A temporary file beside path, for writers that stream: Open, Write..., Commit (rename into
// place) or Discard. The destructor discards what was not committed.
class AtomicFile {
public:
    // mode: the permissions of the new file (less the process's umask).
    explicit AtomicFile(std::string path, unsigned mode = 0644);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool Open();
    bool Write(const char* data, size_t length);
    bool Commit();
    void Discard();
    bool IsOpen() const { return m_fd >= 0; }
    // The temporary file while open (the target itself when it is written directly), for
    // writers that open it themselves.
    const std::string& TempPath() const { return m_temp; }

private:
    std::string m_path;
    std::string m_temp;
    unsigned m_mode;
    int m_fd = -1;
    bool m_failed = false;
    bool m_direct = false;
};

} // namespace LocalFiles
