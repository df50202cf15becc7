/*
 * Forwards device calls to the inner transport and logs the outcome of all but Present, reporting
 * a failure instead where a fault field asks for one. InitEx, Init and Uninit share the nesting
 * depth: a success of either of the first two raises it and Uninit lowers it. CreateFile remembers
 * the path of each write handle, so that WriteFile can fail by path until CloseHandle or
 * DiscardFile forgets it. The answer to InitEx comes from a thread of its own, which the
 * destructor joins.
 */
#include "synctool/Transport/CeTransportRecorder.h"

#include <chrono>

CeTransportRecorder::CeTransportRecorder(std::shared_ptr<CeTransport> inner) : m_inner(std::move(inner)) {}

CeTransportRecorder::~CeTransportRecorder()
{
    // Destroying a std::thread that was not joined ends the program, so destruction waits for
    // answers still being delayed.
    for (std::thread& t : m_answers)
        t.join();
}

void CeTransportRecorder::Log(const std::string& call, bool ok)
{
    calls.push_back(ok ? call : call + " -> fail");
}

bool CeTransportRecorder::Present()
{
    return present && m_inner->Present();
}

long CeTransportRecorder::InitEx(const std::shared_ptr<CeInitEvent>& event)
{
    // A refusal does not reach the inner transport and leaves depth alone, so no Uninit is owed
    // for it.
    if (initExResult < 0 || !present) {
        Log("InitEx", false);
        return initExResult < 0 ? initExResult : -1;
    }
    // The inner transport is initialised now; the answer comes through the event later.
    const long r = m_inner->InitEx(nullptr);
    Log("InitEx", r >= 0);
    if (r < 0)
        return r;
    depth = depth + 1;
    maxDepth = std::max(maxDepth, depth);
    // The thread gets copies, so a test may change the fields for the next call without a race,
    // and its own share of the event, which a caller that stopped waiting may have released.
    const uint32_t delay = answerDelayMs;
    const long result = answerResult;
    m_answers.emplace_back([event, delay, result] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        event->Signal(result);
    });
    return 0;
}

long CeTransportRecorder::Init()
{
    const long r = (failInit || !present) ? -1 : m_inner->Init();
    Log("Init", r >= 0);
    if (r >= 0) {
        depth = depth + 1;
        maxDepth = std::max(maxDepth, depth);
    }
    return r;
}

void CeTransportRecorder::Uninit()
{
    // An Uninit with no initialisation in force is logged as failed and not passed on, which keeps
    // depth from going below 0.
    Log("Uninit", depth > 0);
    if (depth > 0) {
        --depth;
        m_inner->Uninit();
    }
}

CeTransport::Handle CeTransportRecorder::CreateFile(const std::string& path, Access access)
{
    const std::string call = std::string("CreateFile ") + (access == Access::Read ? "r " : "w ") + path;
    const Handle h = failCreate.count(path) ? kInvalidHandle : m_inner->CreateFile(path, access);
    Log(call, h != kInvalidHandle);
    if (h != kInvalidHandle && access == Access::Write)
        m_writePaths[h] = path;
    return h;
}

bool CeTransportRecorder::GetFileSize(Handle handle, uint64_t& size)
{
    const bool ok = m_inner->GetFileSize(handle, size);
    Log("GetFileSize", ok);
    return ok;
}

bool CeTransportRecorder::ReadFile(Handle handle, char* buffer, size_t want, size_t& got)
{
    const bool ok = m_inner->ReadFile(handle, buffer, want, got);
    Log("ReadFile " + std::to_string(want), ok);
    return ok;
}

bool CeTransportRecorder::WriteFile(Handle handle, const char* data, size_t length)
{
    // Refused writes count too: with failWriteNumber 2 the second call fails and the third can go
    // through.
    ++writes;
    const auto path = m_writePaths.find(handle);
    const bool refused = path != m_writePaths.end() && failWrite.count(path->second) != 0;
    const bool ok = writes != failWriteNumber && !refused && m_inner->WriteFile(handle, data, length);
    Log("WriteFile " + std::to_string(length), ok);
    return ok;
}

bool CeTransportRecorder::CloseHandle(Handle handle)
{
    m_writePaths.erase(handle);
    // The inner file is discarded rather than closed, so the simulated failure does not put the
    // new content in place.
    if (failClose) {
        m_inner->DiscardFile(handle);
        Log("CloseHandle", false);
        return false;
    }
    const bool ok = m_inner->CloseHandle(handle);
    Log("CloseHandle", ok);
    return ok;
}

void CeTransportRecorder::DiscardFile(Handle handle)
{
    m_writePaths.erase(handle);
    m_inner->DiscardFile(handle);
    Log("DiscardFile", true);
}

bool CeTransportRecorder::FindFiles(const std::string& pattern, std::vector<CeFindData>& entries)
{
    const bool ok = m_inner->FindFiles(pattern, entries);
    Log("FindFiles " + pattern, ok);
    return ok;
}

bool CeTransportRecorder::CreateDirectory(const std::string& path)
{
    const bool ok = m_inner->CreateDirectory(path);
    Log("CreateDirectory " + path, ok);
    return ok;
}

bool CeTransportRecorder::DeleteFile(const std::string& path)
{
    const bool ok = m_inner->DeleteFile(path);
    Log("DeleteFile " + path, ok);
    return ok;
}
