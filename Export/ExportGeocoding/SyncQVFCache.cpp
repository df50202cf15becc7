/*
 * Reads one requested block from the file and then puts the file position back where it was, even
 * if the seek or the read fell short. Success needs both the full byte count and the restored
 * position.
 */
#include "Export/ExportGeocoding/SyncQVFCache.h"

#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "VyCommon/File.h"

bool SyncQVFCache::FillBlock(const OnBCacheRequest& request, uint8_t* buffer)
{
    ONB_ASSERT(m_file != nullptr);
    if (m_file == nullptr)
        return false;
    uint64_t position = 0;
    if (m_file->GetPosition(position) != kStreamOk)
        return false;
    uint32_t read = 0;
    const bool sought = m_file->Seek(int64_t(request.m_fileOffset), 0) == kStreamOk;
    if (sought)
        m_file->Read(buffer, request.m_byteCount, read);
    const bool back = m_file->Seek(int64_t(position), 0) == kStreamOk;
    const bool whole = sought && read == request.m_byteCount;
    ONB_ASSERT(whole);
    return whole && back;
}
