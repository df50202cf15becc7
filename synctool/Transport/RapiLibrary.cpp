/*
 * Turns the installers' file tasks into sequences of calls on one CeTransport. Without a transport
 * the device operations return failure, so an object built without one needs Load first. Reads and
 * writes take the same path: CreateFile gives a handle, the data is moved, and CloseHandle
 * completes the work or DiscardFile drops a write that failed. Connect, DeviceFileExists and
 * SearchDevice pair their own initialisation with an uninitialisation, while the other file
 * operations rely on the caller's.
 */
#include "synctool/Transport/RapiLibrary.h"

#include <cstdio>
#include <memory>

#include "Platform/Platform.h"
#include "Platform/LocalFiles.h"
#include "synctool/Common/SyncToolSettings.h"
#include "synctool/Transport/CeFolderTransport.h"

RapiLibrary::RapiLibrary(std::shared_ptr<CeTransport> transport) : m_transport(std::move(transport)), m_given(true) {}

RapiLibrary::~RapiLibrary() = default;

bool RapiLibrary::Load()
{
    // A given transport is kept; otherwise each call replaces the previous one with a transport
    // for the folder the settings name at that moment.
    if (!m_given)
        m_transport = std::make_shared<CeFolderTransport>(SyncToolSettings::DeviceFolder());
    return m_transport && m_transport->Present();
}

bool RapiLibrary::Connect(uint32_t ms)
{
    if (!m_transport)
        return false;
    // Shared ownership lets an answer that arrives after the wait has timed out still find the
    // event.
    auto event = std::make_shared<CeInitEvent>();
    if (m_transport->InitEx(event) < 0)
        return false;
    const bool answered = event->Wait(ms) && event->Result() >= 0;
    // InitEx was accepted, so it is undone whether the device answered, refused or stayed silent.
    m_transport->Uninit();
    return answered;
}

bool RapiLibrary::ReadDeviceFile(const std::string& devicePath, std::string& bytes)
{
    bytes.clear();
    if (!m_transport)
        return false;
    const CeTransport::Handle h = m_transport->CreateFile(devicePath, CeTransport::Access::Read);
    if (h == CeTransport::kInvalidHandle)
        return false;
    uint64_t size = 0;
    // Sizes of 2^40 bytes and more are turned down before the resize, which would otherwise try to
    // allocate whatever is reported.
    bool ok = m_transport->GetFileSize(h, size) && size < (uint64_t(1) << 40);
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        size_t got = 0;
        ok = m_transport->ReadFile(h, bytes.data(), bytes.size(), got);
        // The string is cut to the bytes that were really read, and emptied when the read failed.
        bytes.resize(ok ? got : 0);
    }
    m_transport->CloseHandle(h);
    return ok;
}

bool RapiLibrary::WriteDeviceFile(const std::string& devicePath, const char* bytes, size_t length)
{
    if (!m_transport)
        return false;
    const CeTransport::Handle h = m_transport->CreateFile(devicePath, CeTransport::Access::Write);
    if (h == CeTransport::kInvalidHandle)
        return false;
    if (!m_transport->WriteFile(h, bytes, length)) {
        m_transport->DiscardFile(h);
        return false;
    }
    return m_transport->CloseHandle(h);
}

bool RapiLibrary::CopyFileToDevice(const std::string& localPath, const std::string& devicePath)
{
    if (!m_transport)
        return false;
    std::unique_ptr<FILE, int (*)(FILE*)> local(std::fopen(Platform::NativePath(localPath).c_str(), "rb"),
                                                &std::fclose);
    if (!local)
        return false;
    const CeTransport::Handle h = m_transport->CreateFile(devicePath, CeTransport::Access::Write);
    if (h == CeTransport::kInvalidHandle)
        return false;
    std::vector<char> buffer(kCopyPiece);
    bool ok = true;
    for (;;) {
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), local.get());
        // fread returns 0 at the end and on an error alike, and ferror tells them apart. A file of
        // 25000 bytes goes out in pieces of 10240, 10240 and 4520; an empty one makes no WriteFile
        // call and goes straight to CloseHandle.
        if (n == 0) {
            ok = !std::ferror(local.get());
            break;
        }
        if (!m_transport->WriteFile(h, buffer.data(), n)) {
            ok = false;
            break;
        }
    }
    // A failed copy must not replace the device file.
    if (!ok) {
        m_transport->DiscardFile(h);
        return false;
    }
    return m_transport->CloseHandle(h);
}

bool RapiLibrary::DownloadDeviceFile(const std::string& devicePath, const std::string& localPath)
{
    std::string bytes;
    // The whole file is in memory before the local side is touched, so a failed read leaves
    // localPath as it was.
    if (!ReadDeviceFile(devicePath, bytes))
        return false;
    return LocalFiles::WriteAtomically(Platform::NativePath(localPath), bytes);
}

bool RapiLibrary::DeviceFileExists(const std::string& devicePath)
{
    if (CeRapiInit() < 0)
        return false;
    const bool found = DevicePathExists(devicePath);
    CeRapiUninit();
    return found;
}

bool RapiLibrary::DevicePathExists(const std::string& devicePath)
{
    std::vector<CeFindData> entries;
    return CeFindFiles(devicePath, entries);
}

bool RapiLibrary::SearchDevice(const std::string& root, const std::vector<std::string>& patterns,
                               const std::vector<std::string>* required, std::vector<std::string>& results,
                               bool collectAll)
{
    results.clear();
    if (CeRapiInit() < 0)
        return false;
    bool result = false;
    // Patterns are tried in order until one call returns true. With collectAll that happens only
    // when root itself matches, since matches further down are not passed up as true; the check of
    // results after the loop makes up for those.
    for (const std::string& pattern : patterns) {
        if (SearchDeviceFolder(root, pattern, required, results, collectAll)) {
            result = true;
            break;
        }
    }
    if (collectAll && !results.empty())
        result = true;
    CeRapiUninit();
    return result;
}

bool RapiLibrary::SearchDeviceFolder(const std::string& folder, const std::string& pattern,
                                     const std::vector<std::string>* required, std::vector<std::string>& results,
                                     bool collectAll)
{
    // With required names the folder matches only if every one of them exists: folder "\A\",
    // pattern "B" and name "c.exe" probe "\A\B\c.exe", while an empty pattern probes "\A\c.exe".
    // Without them the path of folder and pattern must exist.
    bool match = true;
    if (required && !required->empty()) {
        for (const std::string& name : *required) {
            const std::string path = pattern.empty() ? folder + name : folder + pattern + "\\" + name;
            if (!DevicePathExists(path)) {
                match = false;
                break;
            }
        }
    } else {
        match = DevicePathExists(folder + pattern);
    }
    bool stop = false;
    // A match here ends the descent unless all matches are wanted. The folder's own match is added
    // after the loop, so with collectAll it follows those found below it.
    if (!match || collectAll) {
        std::vector<CeFindData> entries;
        CeFindFiles(folder + "*.*", entries);
        for (const CeFindData& e : entries) {
            // Following "." or ".." would make the recursion go round without end.
            if (!e.directory || e.name == "." || e.name == "..")
                continue;
            if (SearchDeviceFolder(folder + e.name + "\\", pattern, required, results, collectAll) && !collectAll) {
                stop = true;
                break;
            }
        }
    }
    if (match) {
        std::string path = folder + pattern;
        if (!path.empty() && path.back() == '\\')
            path.pop_back();
        results.push_back(path);
        stop = true;
    }
    return stop;
}

bool RapiLibrary::LocalFileExists(const std::string& folder, const std::string& name)
{
    // The two parts are joined as they stand, so folder must bring its own trailing separator.
    FILE* f = std::fopen(Platform::NativePath(folder + name).c_str(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

long RapiLibrary::CeRapiInit()
{
    return m_transport ? m_transport->Init() : -1;
}

void RapiLibrary::CeRapiUninit()
{
    if (m_transport)
        m_transport->Uninit();
}

bool RapiLibrary::CeCreateDirectory(const std::string& devicePath)
{
    return m_transport && m_transport->CreateDirectory(devicePath);
}

bool RapiLibrary::CeDeleteFile(const std::string& devicePath)
{
    return m_transport && m_transport->DeleteFile(devicePath);
}

bool RapiLibrary::CeFindFiles(const std::string& pattern, std::vector<CeFindData>& entries)
{
    // Cleared even when there is no transport, so entries of an earlier search cannot be taken for
    // new ones.
    entries.clear();
    return m_transport && m_transport->FindFiles(pattern, entries);
}
