// What the sync tool needs of a connected Windows CE device: whether the device layer is there,
// an initialisation that answers within a time, nested initialisation, files read and written
// through handles, folder listings, folder creation and file deletion.
//
// Device paths are written as on the device, "\Storage Card\Poi\poi.cfg", in UTF-8. The two
// back ends are a local folder that stands for the device (CeFolderTransport, a mounted device
// or memory card) and, in tests, a recorder that logs every call and injects faults.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The event of an initialisation that may answer later (CeRapiInitEx).
class CeInitEvent {
public:
    // The device answered with this result (negative: it refused).
    void Signal(long result);
    // Waits at most ms milliseconds; true when the answer came in time.
    bool Wait(uint32_t ms);
    long Result() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_signalled = false;
    long m_result = -1;
};

// One entry of a folder listing.
struct CeFindData {
    std::string name; // as stored on the device
    bool directory = false;
    uint64_t size = 0;
};

class CeTransport {
public:
    using Handle = int;
    static constexpr Handle kInvalidHandle = -1;
    enum class Access { Read, Write };

    virtual ~CeTransport() = default;

    // The device layer is installed (a device may still be absent).
    virtual bool Present() = 0;
    // Starts an initialisation that answers through the event; negative when refused at once.
    // Every call that did not return a negative value is matched by one Uninit.
    virtual long InitEx(const std::shared_ptr<CeInitEvent>& event) = 0;
    // Initialises and waits for the device; negative on failure. Calls nest.
    virtual long Init() = 0;
    virtual void Uninit() = 0;

    // Read: open an existing file. Write: create or replace the file; what is written becomes
    // visible only when the handle is closed, and replaces an older file in one step.
    virtual Handle CreateFile(const std::string& path, Access access) = 0;
    virtual bool GetFileSize(Handle handle, uint64_t& size) = 0;
    // Reads up to want bytes; got is 0 at the end of the file.
    virtual bool ReadFile(Handle handle, char* buffer, size_t want, size_t& got) = 0;
    virtual bool WriteFile(Handle handle, const char* data, size_t length) = 0;
    // For a written file: false when a write failed or the file could not be put in place
    // (nothing is left behind then).
    virtual bool CloseHandle(Handle handle) = 0;
    // Closes a handle without putting what was written in place.
    virtual void DiscardFile(Handle handle) = 0;

    // The entries whose names match the last part of the pattern (wildcards * and ?, case
    // ignored); false when there is none or the folder cannot be listed.
    virtual bool FindFiles(const std::string& pattern, std::vector<CeFindData>& entries) = 0;
    virtual bool CreateDirectory(const std::string& path) = 0;
    virtual bool DeleteFile(const std::string& path) = 0;
};

// Case-insensitive match of a device file name against a pattern with * and ?; "*.*" matches
// every name, also one without a dot.
bool CeNameMatches(const std::string& pattern, const std::string& name);
