// Files of the sync tool: `SyncFile`, a plain binary file over one POSIX descriptor, and
// `TextFile`, which adds buffered line reading.
//
// Open modes: Read (existing file), Write (created or truncated), ReadWrite (existing),
// Append (created when missing, writes at the end). Nothing is ever translated: text lines are
// written with CR LF by WriteLine, and read back with any of CR LF, LF or CR as line end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace SyncTool {

class SyncFile {
public:
    enum class Mode { Read, Write, ReadWrite, Append };

    SyncFile() = default;
    virtual ~SyncFile();
    SyncFile(const SyncFile&) = delete;
    SyncFile& operator=(const SyncFile&) = delete;

    bool Open(const std::string& path, Mode mode);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

    // Bytes read (0 at the end or on failure; `Failed()` tells them apart).
    size_t Read(void* buffer, size_t count);
    // True when every byte was written.
    bool Write(const void* buffer, size_t count);
    bool Write(const std::string& bytes) { return Write(bytes.data(), bytes.size()); }
    bool Seek(int64_t position);
    // The position of the next byte read or written.
    virtual int64_t Position() const;
    int64_t Length() const;
    bool Failed() const { return failed_; }

protected:
    virtual void DropBuffer() {}

private:
    int fd_ = -1;
    std::string path_;
    bool failed_ = false;
};

class TextFile : public SyncFile {
public:
    static constexpr size_t kBufferBytes = 2000;

    // Writes the text followed by CR LF (the wide form as 16-bit little-endian units).
    bool WriteLine(const std::string& text);
    bool WriteLine(const std::u16string& text);

    // One piece of a line into `out` (emptied first), at most `maxUnits - 1` units; stops after
    // a line end, which is stored as a single '\n'. A CR LF pair is one line end also when the
    // buffer is refilled between the two. False when nothing was read.
    bool ReadPiece(std::string& out, size_t maxUnits);
    bool ReadPieceWide(std::u16string& out, size_t maxUnits);

    // A whole line into `line` (emptied first): pieces of 2000 (8-bit) or 1000 (16-bit, turned
    // into UTF-8) units until the text ends with '\n' (true), or until nothing more can be read
    // (false; `line` keeps what was read, so a last line without line end is still there).
    bool ReadLine(std::string& line);
    bool ReadLineWide(std::string& line);

    int64_t Position() const override;

protected:
    void DropBuffer() override;

private:
    bool Fill();
    bool PeekByte(uint8_t& byte);
    bool NextUnit(char16_t& unit, bool wide);

    uint8_t buffer_[kBufferBytes] = {};
    size_t valid_ = 0; // bytes in the buffer
    size_t next_ = 0;  // next unread byte
};

} // namespace SyncTool
