// The device as a local folder: a mounted device or memory card, named by the setting
// "DeviceFolder" (see SyncToolSettings). The device path "\A\B" is <root>/A/B; every part is
// matched case-insensitively against what the folder holds (an exact match first), "." and ".."
// are refused, and no symbolic link is followed, so nothing outside the root is ever touched.
//
// Operations other than Present and the initialisations need an initialisation in force, as on
// a real device. A written file is built under a temporary name beside its target and renamed
// over it when the handle is closed.
#pragma once

#include <map>
#include <string>

#include "synctool/Transport/CeTransport.h"

class CeFolderTransport : public CeTransport {
public:
    explicit CeFolderTransport(std::string rootFolder);
    ~CeFolderTransport() override;

    bool Present() override;
    long InitEx(const std::shared_ptr<CeInitEvent>& event) override;
    long Init() override;
    void Uninit() override;
    Handle CreateFile(const std::string& path, Access access) override;
    bool GetFileSize(Handle handle, uint64_t& size) override;
    bool ReadFile(Handle handle, char* buffer, size_t want, size_t& got) override;
    bool WriteFile(Handle handle, const char* data, size_t length) override;
    bool CloseHandle(Handle handle) override;
    void DiscardFile(Handle handle) override;
    bool FindFiles(const std::string& pattern, std::vector<CeFindData>& entries) override;
    bool CreateDirectory(const std::string& path) override;
    bool DeleteFile(const std::string& path) override;

    int InitDepth() const { return m_initDepth; }

private:
    struct Open {
        int fd = -1;
        int dirFd = -1;       // folder of a written file
        std::string tempName; // written files: the temporary name
        std::string name;     // written files: the final name
        bool failed = false;
    };
    // Opens the folder that holds the last part of path (without following links) and gives
    // the last part as found there (or as written when absent). False for a refused path.
    bool ResolveParent(const std::string& path, int& dirFd, std::string& leaf, bool& exists);
    // Opens the folder named by the first count parts (-1 when one is missing or not a folder).
    int OpenFolder(const std::vector<std::string>& parts, size_t count);

    std::string m_root;
    int m_initDepth = 0;
    std::map<Handle, Open> m_open;
    Handle m_nextHandle = 1;
};
