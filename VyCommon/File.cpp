/*
 * Maps Win32-style open parameters onto one POSIX descriptor and moves bytes through it. Open
 * turns access and disposition into open flags and stores the descriptor in m_fd, where a negative
 * value means closed. Read goes straight to the descriptor or, in block mode, through ReadBlocks,
 * which keeps its own position in m_blockPosition and leaves the descriptor's position alone.
 * Write and Flush share m_writeFailureReported, so the log gets one line per object however many
 * writes fail.
 */
#include "VyCommon/File.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Platform.h"
#include "VyCommon/Tracer.h"
#include "VyCommon/XLogger.h"

namespace {
// Reads exactly 'size' bytes at 'offset' unless the end of the file comes first.
ssize_t ReadFully(int fd, uint8_t* buffer, size_t size, off_t offset)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = (offset >= 0) ? pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done))
                                        : read(fd, buffer + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Bytes already read win over the error: the caller gets a short count, and -1 comes
            // back only when nothing was read.
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}
} // namespace

// Keeps the defaults of the members: read and write access with kCreateAlways, so a later Open
// creates the file or empties an existing one.
File::File() = default;

File::File(const MrString& path, uint32_t desiredAccess, uint32_t shareMode, uint32_t creationDisposition,
           uint32_t flagsAndAttributes, bool blockRead)
    : DirEntry(path), m_desiredAccess(desiredAccess), m_shareMode(shareMode),
      m_creationDisposition(creationDisposition), m_flagsAndAttributes(flagsAndAttributes), m_blockRead(blockRead)
{
}

// The caller owns the returned object and must still call Open on it.
File* File::CreateReader(const MrString& path, bool blockRead)
{
    return new File(path, kGenericRead, kShareRead, kOpenExisting, kAttributeNormal, blockRead);
}

File::~File()
{
    delete[] m_blockBuffer;
    Close();
}

std::string File::NativePathText() const
{
    return Platform::NativePath(m_path.ToUtf8());
}

uint32_t File::Open()
{
    if (IsOpen())
        return kStreamAlreadyOpen;
    if (m_path.IsEmpty())
        return kStreamError;
    int flags = O_CLOEXEC;
    const bool r = (m_desiredAccess & kGenericRead) != 0;
    const bool w = (m_desiredAccess & kGenericWrite) != 0;
    // With neither access bit set the file is opened for reading.
    flags |= (r && w) ? O_RDWR : w ? O_WRONLY : O_RDONLY;
    switch (m_creationDisposition) {
    case kCreateNew:
        // O_EXCL makes the open fail when the name exists, so an existing file is never emptied
        // here.
        flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    case kCreateAlways:
        flags |= O_CREAT | O_TRUNC;
        break;
    case kOpenExisting:
        break;
    case kOpenAlways:
        flags |= O_CREAT;
        break;
    case kTruncateExisting:
        flags |= O_TRUNC;
        break;
    default:
        Tracer::TraceWide(TRACE_MODULE_FILES, 12, u"File::Open(): CreateFile of %s failed (%d)\n", m_path.GetWide(),
                          EINVAL);
        return kStreamFailure;
    }
    const std::string native = NativePathText();
    // Files opened for writing skip the regular-file test below, so an existing device or pipe can
    // still be written to.
    const bool readExisting = m_creationDisposition == kOpenExisting && !w;
    if (readExisting)
        flags |= O_NONBLOCK; // a FIFO must not block the open; no effect on a regular file
    const int fd = ::open(native.c_str(), flags, 0666);
    if (fd >= 0) {
        struct stat st;
        // A read-only open of a folder succeeds on POSIX, so folders have to be refused here.
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            // Set after the close, which may change errno itself; the trace line below prints this
            // value.
            errno = EISDIR;
        } else if (readExisting && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            errno = ENOENT;
        } else {
            // The flag was needed only for the open; later reads should wait for data as usual.
            if (readExisting)
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            m_fd = fd;
            return kStreamOk;
        }
    }
    Tracer::TraceWide(TRACE_MODULE_FILES, 12, u"File::Open(): CreateFile of %s failed (%d)\n", m_path.GetWide(), errno);
    return kStreamFailure;
}

void File::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // Makes a second Close, such as the destructor's, do nothing. m_blockPosition is kept, so
        // a reopened block-mode file goes on from there until Seek sets it.
        m_fd = -1;
    }
}

uint32_t File::Read(void* buffer, uint32_t size, uint32_t& bytesRead)
{
    bytesRead = 0;
    if (!IsOpen())
        return kStreamError;
    // ReadBlocks relies on the open check above and on bytesRead starting at 0, because it only
    // adds to it.
    if (m_blockRead)
        return ReadBlocks(static_cast<uint8_t*>(buffer), size, bytesRead);
    if (size == 0)
        return kStreamOk;
    ssize_t n;
    do {
        n = ::read(m_fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        Tracer::Trace(TRACE_MODULE_FILES, 2, "File::Read(): ReadFile failed with error code %u\n",
                      static_cast<unsigned>(errno));
        return kStreamError;
    }
    bytesRead = static_cast<uint32_t>(n);
    // One system read may deliver less than size and still be a success; only zero bytes mean the
    // end of the data.
    return n == 0 ? kStreamEndOfData : kStreamOk;
}

// Each pass reads whole units around m_blockPosition and copies out the wanted part. At position
// 5000 with size 100, offset is 904 and start is 4096; 904 + 100 fits one unit, so 2048 bytes are
// read and 100 copied from index 904.
uint32_t File::ReadBlocks(uint8_t* buffer, uint32_t size, uint32_t& bytesRead)
{
    // Allocated by the first block read, reused by later ones and freed in the destructor.
    if (m_blockBuffer == nullptr)
        m_blockBuffer = new uint8_t[kBlockBufferSize];
    uint32_t remaining = size;
    while (remaining > 0) {
        const uint32_t offset = m_blockPosition % kBlockUnit;
        const uint32_t start = m_blockPosition - offset;
        uint32_t length;
        // The comparisons are strict: a request ending exactly on a unit boundary reads further.
        // Position 0 with size 2048 reads 4096 bytes.
        if (offset + remaining < kBlockUnit)
            length = kBlockUnit;
        else if (offset + remaining < 2 * kBlockUnit)
            length = 2 * kBlockUnit;
        else
            length = kBlockBufferSize;
        m_lastBlockOffset = start;
        m_lastBlockLength = length;
        const ssize_t n = ReadFully(m_fd, m_blockBuffer, length, static_cast<off_t>(start));
        if (n < 0) {
            Tracer::Trace(TRACE_MODULE_FILES, 2, "File::Read(): ReadFile failed with error code %u\n",
                          static_cast<unsigned>(errno));
            // Bytes copied by earlier passes stay counted in bytesRead, and m_blockPosition has
            // already moved past them.
            return kStreamError;
        }
        const uint32_t got = static_cast<uint32_t>(n);
        // In a file of 5000 bytes, a read at 5000 gets 904 bytes from 4096 on, which is no more
        // than the offset 904. Without this test the subtraction below would wrap around.
        if (got <= offset)
            break; // the end of the file: nothing left at the position
        const uint32_t copied = std::min(got - offset, remaining);
        std::memcpy(buffer, m_blockBuffer + offset, copied);
        buffer += copied;
        remaining -= copied;
        bytesRead += copied;
        m_blockPosition += copied;
        if (got < length)
            break; // short block: the file ends here
    }
    // A request that got some bytes before the end is a success; the next one reports the end of
    // the data.
    if (bytesRead == 0 && size > 0)
        return kStreamEndOfData;
    return kStreamOk;
}

uint32_t File::Write(const void* buffer, uint32_t size, uint32_t& bytesWritten)
{
    bytesWritten = 0;
    if (!IsOpen())
        return kStreamError;
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    // One system write may store only a part, so the loop goes on with the rest. After a failure
    // bytesWritten tells how much was stored before it.
    while (bytesWritten < size) {
        const ssize_t n = ::write(m_fd, p + bytesWritten, size - bytesWritten);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved first because tracing may change errno, and the value is still needed for the
            // log line and the status.
            const int err = errno;
            Tracer::TraceWide(TRACE_MODULE_FILES, 12, u"File::Write(): WriteFile to %s failed (%d)\n", m_path.GetWide(),
                              err);
            ReportWriteFailure(err);
            return (err == ENOMEM || err == EFAULT) ? kStreamFailure : kStreamError;
        }
        bytesWritten += static_cast<uint32_t>(n);
    }
    return kStreamOk;
}

void File::ReportWriteFailure(int err)
{
    // Its callers say what could not be stored; this says why, once a file (a full disk fails
    // every write after the first).
    if (m_writeFailureReported)
        return;
    // Set before logging and never cleared, so reopening the same object does not bring a second
    // line.
    m_writeFailureReported = true;
    XLogger::Instance()->Log(XLOG_ERROR, "ERROR: Cannot write file %s: %s!", NativePathText().c_str(),
                             std::strerror(err));
}

uint32_t File::Flush()
{
    if (!IsOpen() || ::fsync(m_fd) != 0) {
        // Flushing a read-only handle or a pipe is no failure of the data.
        if (IsOpen() && (errno == EINVAL || errno == EROFS))
            return kStreamOk;
        const int err = errno;
        Tracer::TraceWide(TRACE_MODULE_FILES, 12, u"File::Flush(): FlushFileBuffers of %s failed (%d)\n",
                          m_path.GetWide(), err);
        // Without an open file nothing was written, so there is no write failure to log.
        if (IsOpen())
            ReportWriteFailure(err);
        return kStreamError;
    }
    return kStreamOk;
}

uint32_t File::GetSize(uint64_t& size) const
{
    struct stat st;
    // On failure size keeps the caller's value.
    if (!IsOpen() || fstat(m_fd, &st) != 0)
        return kStreamError;
    size = static_cast<uint64_t>(st.st_size);
    return kStreamOk;
}

uint32_t File::GetPosition(uint64_t& position) const
{
    if (!IsOpen())
        return kStreamError;
    // This is the descriptor's own position. Block reads do not move it; GetBlockPosition tells
    // how far they have come. Pipes have no position and give kStreamError.
    const off_t p = ::lseek(m_fd, 0, SEEK_CUR);
    if (p < 0)
        return kStreamError;
    position = static_cast<uint64_t>(p);
    return kStreamOk;
}

uint32_t File::Seek(int64_t offset, int origin)
{
    // Only a member changes here, so in block mode a seek also succeeds before Open.
    if (m_blockRead) {
        m_blockPosition = static_cast<uint32_t>(offset & 0xFFFFFFFF);
        return kStreamOk;
    }
    if (!IsOpen() || origin < 0 || origin > 2)
        return kStreamError;
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    return ::lseek(m_fd, static_cast<off_t>(offset), whence) < 0 ? kStreamError : kStreamOk;
}
