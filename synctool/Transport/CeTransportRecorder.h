// A transport that logs every call and can be told to fail: wraps another transport (usually a
// CeFolderTransport over a scratch folder). Tests of the installers use it to check the calls
// made on the device and the handling of a device that answers late or fails a write.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "synctool/Transport/CeTransport.h"

class CeTransportRecorder : public CeTransport {
public:
    explicit CeTransportRecorder(std::shared_ptr<CeTransport> inner);
    ~CeTransportRecorder() override;

    // Faults and timing.
    bool present = true;
    long initExResult = 0;      // a negative value: InitEx refuses at once
    uint32_t answerDelayMs = 0; // InitEx answers through its event after this delay
    long answerResult = 0;      // the result the device answers with
    bool failInit = false;
    std::set<std::string> failCreate; // device paths whose CreateFile fails
    int failWriteNumber = 0;          // the n-th WriteFile (from 1) fails; 0 = none
    std::set<std::string> failWrite;  // device paths every WriteFile to which fails
    bool failClose = false;

    // "Init", "Uninit", "InitEx", "CreateFile r|w PATH", "GetFileSize", "ReadFile N",
    // "WriteFile N", "CloseHandle", "DiscardFile", "FindFiles PATTERN", "CreateDirectory PATH",
    // "DeleteFile PATH"; failures end with " -> fail".
    std::vector<std::string> calls;
    int depth = 0;    // initialisations now in force
    int maxDepth = 0; // the deepest nesting seen
    int writes = 0;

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

private:
    void Log(const std::string& call, bool ok);
    std::shared_ptr<CeTransport> m_inner;
    std::map<Handle, std::string> m_writePaths; // the device path of each handle open for writing
    std::vector<std::thread> m_answers;
};
