#pragma once
// Files of the common library: the stream controller interface and File, which implements the
// input stream, the stream controller and the output stream over one operating-system file.
//
// Paths are MrStrings in the system's own form (backslashes allowed); they are turned into
// native paths (Platform::NativePath) when the file is opened.
//
// The constructor parameters keep the Win32 meanings, mapped onto POSIX when opening:
//   desired access   kGenericRead / kGenericWrite (both: read-write)
//   share mode       kept, not enforced (POSIX has no mandatory sharing modes)
//   disposition      kCreateNew (must not exist), kCreateAlways (created or truncated),
//                    kOpenExisting, kOpenAlways (created when missing), kTruncateExisting
//   flags/attributes kept, not interpreted
//
// Block-read mode (constructor flag): reads start at multiples of 2048 bytes and cover whole
// 2048-byte units, up to 8192 bytes at a time, into one reusable buffer; the read position is
// kept by the file (Seek sets it). A read that reaches the end of the file delivers what is
// there and ends (status 7 when nothing was left); it never loops.

#include <cstdint>

#include "VyCommon/DirEntry.h"
#include "VyCommon/InputStream.h"
#include "VyCommon/MrString.h"
#include "VyCommon/OutputStream.h"

class StreamController {
public:
    virtual ~StreamController() = default;
    virtual uint32_t Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual uint32_t Control(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
    virtual InputStream* GetInputStream() = 0;
    virtual OutputStream* GetOutputStream() = 0;
    virtual MrString GetPath() const = 0;
    virtual uint32_t GetControllerWord() const { return m_userWord; }
    virtual void SetControllerWord(uint32_t word) { m_userWord = word; }

private:
    uint32_t m_userWord = 0;
};

class File : public InputStream, public StreamController, public OutputStream, public DirEntry {
public:
    static constexpr uint32_t kGenericRead = 0x80000000u;
    static constexpr uint32_t kGenericWrite = 0x40000000u;
    static constexpr uint32_t kShareRead = 0x1u;
    static constexpr uint32_t kShareWrite = 0x2u;
    static constexpr uint32_t kShareDelete = 0x4u;
    static constexpr uint32_t kCreateNew = 1;
    static constexpr uint32_t kCreateAlways = 2;
    static constexpr uint32_t kOpenExisting = 3;
    static constexpr uint32_t kOpenAlways = 4;
    static constexpr uint32_t kTruncateExisting = 5;
    static constexpr uint32_t kAttributeNormal = 0x80u;
    static constexpr uint32_t kBlockUnit = 2048;
    static constexpr uint32_t kBlockBufferSize = 8192;

    File();
    File(const MrString& path, uint32_t desiredAccess, uint32_t shareMode, uint32_t creationDisposition,
         uint32_t flagsAndAttributes, bool blockRead = false);
    // A file opened for reading the way the input readers do (read access, shared reading,
    // open existing, normal attributes).
    static File* CreateReader(const MrString& path, bool blockRead = false);
    ~File() override;

    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Takes over a descriptor opened elsewhere (the file is then open; Close closes it).
    void AttachDescriptor(int fd)
    {
        Close();
        m_fd = fd;
    }

    // StreamController
    // Opening an existing file for reading only refuses what is no regular file (a folder, a
    // FIFO, a device) as if it did not exist, without blocking on a FIFO; a new file
    // (kCreateNew) is never created through a link.
    uint32_t Open() override;
    void Close() override;
    bool IsOpen() const override { return m_fd >= 0; }
    InputStream* GetInputStream() override { return this; }
    OutputStream* GetOutputStream() override { return this; }
    MrString GetPath() const override { return m_path; }
    void SetPath(const MrString& path) { SetEntryPath(path); }

    // InputStream
    uint32_t Read(void* buffer, uint32_t size, uint32_t& bytesRead) override;
    uint32_t Flush() override;
    uint32_t Mark() override { return kStreamOk; }
    uint32_t ResetToMark() override { return kStreamOk; }
    uint32_t Skip(uint32_t) override { return kStreamOk; }

    // OutputStream. The first write (or flush) of the file that fails logs an ERROR line naming
    // the file and the system's reason ("No space left on device").
    uint32_t Write(const void* buffer, uint32_t size, uint32_t& bytesWritten) override;

    uint32_t GetSize(uint64_t& size) const;
    uint32_t GetPosition(uint64_t& position) const;
    // origin 0 start, 1 current position, 2 end. In block mode the block-read position becomes
    // the offset's low 32 bits and the origin is ignored.
    uint32_t Seek(int64_t offset, int origin);

    bool IsBlockRead() const { return m_blockRead; }
    uint32_t GetBlockPosition() const { return m_blockPosition; }
    // Bytes the last block-mode reads asked the system for, and at which offset (for tests).
    uint64_t GetLastBlockOffset() const { return m_lastBlockOffset; }
    uint32_t GetLastBlockLength() const { return m_lastBlockLength; }

private:
    uint32_t ReadBlocks(uint8_t* buffer, uint32_t size, uint32_t& bytesRead);
    std::string NativePathText() const;
    // Logs the first failed write of the file with the system's reason (an ERROR line).
    void ReportWriteFailure(int err);

    int m_fd = -1;
    uint32_t m_desiredAccess = kGenericRead | kGenericWrite;
    [[maybe_unused]] uint32_t m_shareMode = 0;
    uint32_t m_creationDisposition = kCreateAlways;
    [[maybe_unused]] uint32_t m_flagsAndAttributes = kAttributeNormal;
    uint32_t m_blockPosition = 0;
    uint8_t* m_blockBuffer = nullptr;
    bool m_blockRead = false;
    uint64_t m_lastBlockOffset = 0;
    uint32_t m_lastBlockLength = 0;
    bool m_writeFailureReported = false;
};
