// The file operations the installers need on a Windows CE device: probe for a device, read,
// write and copy files, test and search paths, create folders and delete files.
//
// The device is reached through a CeTransport. Load makes the transport named by the settings
// (a local folder standing for the device, SyncToolSettings::DeviceFolder) unless one was given
// at construction; without a device layer every operation reports that no device is there.
//
// Operations marked "needs init" expect the caller to bracket them with CeRapiInit and
// CeRapiUninit; initialisations nest. Failure is always reported apart from content: a device
// file that holds the text "error" or a zero byte reads whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "synctool/Transport/CeTransport.h"

class RapiLibrary {
public:
    static constexpr size_t kCopyPiece = 10240;

    RapiLibrary() = default;
    explicit RapiLibrary(std::shared_ptr<CeTransport> transport);
    virtual ~RapiLibrary();

    // The device layer is there (made anew from the settings at every call, unless given).
    bool Load();
    // A device answered within ms milliseconds. Initialises and uninitialises itself.
    bool Connect(uint32_t ms);
    // Needs init. The file's bytes; false when it cannot be opened or read.
    bool ReadDeviceFile(const std::string& devicePath, std::string& bytes);
    // Needs init. Creates or replaces the device file in one step; false when that failed.
    bool WriteDeviceFile(const std::string& devicePath, const char* bytes, size_t length);
    // Needs init. Copies a local file in pieces of kCopyPiece bytes. False (and the device file
    // left as it was) when the local file cannot be read or the device file not written.
    bool CopyFileToDevice(const std::string& localPath, const std::string& devicePath);
    // Needs init. Reads the device file and replaces localPath with it; a file that cannot be
    // read leaves no local file behind. True when the local file was written.
    bool DownloadDeviceFile(const std::string& devicePath, const std::string& localPath);
    // Initialises and uninitialises itself.
    bool DeviceFileExists(const std::string& devicePath);
    // Needs init.
    bool DevicePathExists(const std::string& devicePath);
    // Folder search from root (ending with a backslash) with each pattern in turn; results get
    // the matching folders without their trailing backslash (the root gives ""). required may
    // be null. Initialises and uninitialises itself.
    bool SearchDevice(const std::string& root, const std::vector<std::string>& patterns,
                      const std::vector<std::string>* required, std::vector<std::string>& results, bool collectAll);
    // Needs init. One step of the search: folder ends with a backslash.
    bool SearchDeviceFolder(const std::string& folder, const std::string& pattern,
                            const std::vector<std::string>* required, std::vector<std::string>& results,
                            bool collectAll);
    // folder + name can be opened for reading.
    static bool LocalFileExists(const std::string& folder, const std::string& name);

    // The device entry points the installers call directly.
    long CeRapiInit();
    void CeRapiUninit();
    bool CeCreateDirectory(const std::string& devicePath);
    bool CeDeleteFile(const std::string& devicePath);
    bool CeFindFiles(const std::string& pattern, std::vector<CeFindData>& entries);

    CeTransport* Transport() const { return m_transport.get(); }

private:
    std::shared_ptr<CeTransport> m_transport;
    bool m_given = false;
};
