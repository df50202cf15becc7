/*
 * Reads and writes files through one POSIX descriptor, and adds a 2000-byte read buffer for taking
 * text line by line. Line reads go down from whole lines to pieces to single units, and refill the
 * buffer through the same `Read` that binary callers use. The buffer makes the descriptor run
 * ahead of what the caller has consumed, so positions are corrected by the unread bytes, and line
 * writes first seek back to the logical position. Opening, closing and seeking discard the buffer.
 */
#include "synctool/TextFile.h"

#include <QString>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SyncTool {

SyncFile::~SyncFile()
{
    Close();
}

bool SyncFile::Open(const std::string& path, Mode mode)
{
    Close();
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::Read:
        flags |= O_RDONLY;
        break;
    case Mode::Write:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case Mode::ReadWrite:
        flags |= O_RDWR;
        break;
    case Mode::Append:
        flags |= O_WRONLY | O_CREAT | O_APPEND;
        break;
    }
    do
        fd_ = ::open(path.c_str(), flags, 0644);
    while (fd_ < 0 && errno == EINTR);
    // A fresh open resets the failure flag; later errors set it, and nothing but another open
    // clears it.
    failed_ = fd_ < 0;
    path_ = fd_ >= 0 ? path : std::string();
    DropBuffer();
    return fd_ >= 0;
}

void SyncFile::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    DropBuffer();
}

size_t SyncFile::Read(void* buffer, size_t count)
{
    if (fd_ < 0) {
        failed_ = true;
        return 0;
    }
    size_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t n = ::read(fd_, out + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Bytes read before the error are still counted in the result, so a nonzero count can
            // come with `Failed()` set.
            failed_ = true;
            break;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool SyncFile::Write(const void* buffer, size_t count)
{
    if (fd_ < 0) {
        failed_ = true;
        return false;
    }
    size_t done = 0;
    const auto* in = static_cast<const char*>(buffer);
    while (done < count) {
        const ssize_t n = ::write(fd_, in + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte result counts as a failure too, or the loop could repeat without progress.
        if (n <= 0) {
            failed_ = true;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool SyncFile::Seek(int64_t position)
{
    DropBuffer();
    return fd_ >= 0 && ::lseek(fd_, position, SEEK_SET) == position;
}

int64_t SyncFile::Position() const
{
    return fd_ >= 0 ? ::lseek(fd_, 0, SEEK_CUR) : -1;
}

int64_t SyncFile::Length() const
{
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? st.st_size : -1;
}

void TextFile::DropBuffer()
{
    valid_ = 0;
    next_ = 0;
}

int64_t TextFile::Position() const
{
    const int64_t raw = SyncFile::Position();
    // With 2000 bytes buffered and 10 consumed, a raw offset of 2000 gives position 10.
    return raw < 0 ? raw : raw - static_cast<int64_t>(valid_ - next_);
}

bool TextFile::WriteLine(const std::string& text)
{
    // Without this seek the line would land after the read-ahead bytes rather than after the last
    // consumed one.
    if (valid_ > next_ && !Seek(Position()))
        return false;
    DropBuffer();
    return Write(text + "\r\n");
}

bool TextFile::WriteLine(const std::u16string& text)
{
    if (valid_ > next_ && !Seek(Position()))
        return false;
    DropBuffer();
    std::string bytes;
    bytes.reserve(2 * text.size() + 4);
    for (char16_t unit : text + u"\r\n") {
        // Low byte first, whatever the host's byte order: u'A' (0x0041) becomes 41 00.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return Write(bytes);
}

bool TextFile::Fill()
{
    const size_t left = valid_ - next_;
    // At most one byte is left here, the first half of a 16-bit unit; moving it to the front lets
    // the next read complete the unit.
    if (left && next_)
        std::memmove(buffer_, buffer_ + next_, left);
    valid_ = left;
    next_ = 0;
    const size_t got = Read(buffer_ + valid_, kBufferBytes - valid_);
    valid_ += got;
    return got > 0;
}

// The next unit without consuming it; refills the buffer when needed.
bool TextFile::NextUnit(char16_t& unit, bool wide)
{
    const size_t size = wide ? 2 : 1;
    if (valid_ - next_ < size && !Fill())
        return false;
    if (valid_ - next_ < size)
        return false;
    unit = wide ? static_cast<char16_t>(buffer_[next_] | (buffer_[next_ + 1] << 8)) : buffer_[next_];
    return true;
}

namespace {

template <typename Out, typename Next, typename Consume>
bool ReadPieceOf(Out& out, size_t maxUnits, Next next, Consume consume)
{
    out.clear();
    char16_t unit = 0;
    // A limit of 0 or 1 reads nothing and returns false.
    while (out.size() + 1 < maxUnits && next(unit)) {
        consume();
        if (unit == '\r' || unit == '\n') {
            char16_t following = 0;
            // The CR is already consumed, so this peek may refill the buffer; a unit other than LF
            // stays unread for the next piece.
            if (unit == '\r' && next(following) && following == '\n')
                consume();
            out.push_back('\n');
            return true;
        }
        out.push_back(static_cast<typename Out::value_type>(unit));
    }
    return !out.empty();
}

} // namespace

bool TextFile::ReadPiece(std::string& out, size_t maxUnits)
{
    return ReadPieceOf(
        out, maxUnits, [this](char16_t& u) { return NextUnit(u, false); }, [this] { next_ += 1; });
}

bool TextFile::ReadPieceWide(std::u16string& out, size_t maxUnits)
{
    return ReadPieceOf(
        out, maxUnits, [this](char16_t& u) { return NextUnit(u, true); }, [this] { next_ += 2; });
}

bool TextFile::ReadLine(std::string& line)
{
    line.clear();
    std::string piece;
    while (ReadPiece(piece, kBufferBytes)) {
        line += piece;
        if (line.back() == '\n')
            return true;
    }
    return false;
}

bool TextFile::ReadLineWide(std::string& line)
{
    line.clear();
    std::u16string piece;
    std::u16string wide;
    bool ended = false;
    while (ReadPieceWide(piece, kBufferBytes / 2)) {
        wide += piece;
        if (wide.back() == u'\n') {
            ended = true;
            break;
        }
    }
    // Converted only once the whole line is gathered, so a surrogate pair split between two pieces
    // still becomes one character.
    const QByteArray utf8 = QString::fromUtf16(wide.data(), static_cast<int>(wide.size())).toUtf8();
    line.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
    return ended;
}

} // namespace SyncTool
