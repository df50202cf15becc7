/*
 * Exercises File, the ReadLine of the input streams and FileSystem against real files in a
 * temporary folder that each test makes for itself. File tests construct an object with access,
 * share and creation flags, call Open and then check status codes together with byte counts, since
 * a short read still counts as success. Block mode, switched on by the last constructor argument,
 * is checked for the bytes it returns and for the aligned blocks it loads. The FileSystem tests
 * check both the return value and what is on disk afterwards.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "VyCommon/File.h"
#include "VyCommon/FileSystem.h"
#include "VyCommon/InputStreamMemory.h"
#include "VyCommon/XLogger.h"
#include "io_test_util.h"

namespace {
// Plain i * 7 would repeat every 256 bytes, so data from a wrong block would look right. The added
// i / 251 shifts the sequence: byte 0 is 0, but byte 2048 is (14336 + 8) & 0xFF = 8.
std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

MrString M(const std::string& s)
{
    return MrString(s.c_str());
}
} // namespace

TEST(File, OpenStatesAndPathChecks)
{
    // An object without a path gives kStreamError, unlike a path that cannot be opened, which
    // gives kStreamFailure further down.
    File none;
    EXPECT_EQ(none.Open(), kStreamError); // no path
    EXPECT_FALSE(none.IsOpen());

    TempDir dir;
    File f(M(dir.Path("a.bin")), File::kGenericRead | File::kGenericWrite, 0, File::kCreateAlways,
           File::kAttributeNormal);
    EXPECT_EQ(f.Open(), kStreamOk);
    EXPECT_TRUE(f.IsOpen());
    // A second Open on an open file has its own status and leaves the file open, so the Close that
    // follows still has something to close.
    EXPECT_EQ(f.Open(), kStreamAlreadyOpen);
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.Open(), kStreamOk); // reopening after Close works

    File missing(M(dir.Path("missing.bin")), File::kGenericRead, File::kShareRead, File::kOpenExisting,
                 File::kAttributeNormal);
    EXPECT_EQ(missing.Open(), kStreamFailure);
    File folder(M(dir.Root()), File::kGenericRead, File::kShareRead, File::kOpenExisting, File::kAttributeNormal);
    // POSIX lets a folder be opened for reading, so File has to refuse it rather than rely on the
    // system call.
    EXPECT_EQ(folder.Open(), kStreamFailure);
    File noFolder(M(dir.Path("no/such/x.bin")), File::kGenericWrite, 0, File::kCreateAlways, File::kAttributeNormal);
    // Creating a file does not create the folders above it.
    EXPECT_EQ(noFolder.Open(), kStreamFailure);
}

TEST(File, WriteReadBackSizeSeekAndEnd)
{
    TempDir dir;
    const std::string data = Pattern(10000);
    {
        // The writer lives in its own block, so it is destroyed before the file is read back.
        File w(M(dir.Path("d.bin")), File::kGenericWrite, 0, File::kCreateAlways, File::kAttributeNormal);
        ASSERT_EQ(w.Open(), kStreamOk);
        uint32_t written = 0;
        EXPECT_EQ(w.Write(data.data(), static_cast<uint32_t>(data.size()), written), kStreamOk);
        EXPECT_EQ(written, data.size());
        EXPECT_EQ(w.Flush(), kStreamOk);
    }
    EXPECT_EQ(TempDir::ReadAll(dir.Path("d.bin")), data);

    // The caller owns the reader that CreateReader returns, and it still has to be opened.
    std::unique_ptr<File> r(File::CreateReader(M(dir.Path("d.bin"))));
    ASSERT_EQ(r->Open(), kStreamOk);
    uint64_t size = 0;
    EXPECT_EQ(r->GetSize(size), kStreamOk);
    EXPECT_EQ(size, 10000u);
    // Origin 2 counts from the end: 10000 - 10 = 9990, which leaves ten bytes to read.
    EXPECT_EQ(r->Seek(-10, 2), kStreamOk);
    char buf[64];
    uint32_t got = 0;
    // 64 bytes are wanted and 10 are there. That is still kStreamOk, so callers must use got; only
    // the next read, which finds nothing, reports the end of the data.
    EXPECT_EQ(r->Read(buf, 64, got), kStreamOk);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(std::string(buf, got), data.substr(9990));
    EXPECT_EQ(r->Read(buf, 64, got), kStreamEndOfData);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(r->Seek(100, 0), kStreamOk);
    // Origin 0 counts from the start and origin 1 from the current position, so the two calls lead
    // to 100 + 5 = 105. An origin outside 0..2, such as 7 below, is refused.
    EXPECT_EQ(r->Seek(5, 1), kStreamOk);
    uint64_t pos = 0;
    EXPECT_EQ(r->GetPosition(pos), kStreamOk);
    EXPECT_EQ(pos, 105u);
    EXPECT_EQ(r->Seek(0, 7), kStreamError);
}

TEST(File, BackslashPathsAreNative)
{
    TempDir dir;
    dir.Write("bs.txt", "xyz");
    // On Linux a backslash is an ordinary character in a file name, so this opens only if File
    // turns it into a slash first.
    std::string withBackslashes = dir.Root() + "\\bs.txt";
    File f(M(withBackslashes), File::kGenericRead, File::kShareRead, File::kOpenExisting, File::kAttributeNormal);
    ASSERT_EQ(f.Open(), kStreamOk);
    char buf[4];
    uint32_t got = 0;
    EXPECT_EQ(f.Read(buf, 4, got), kStreamOk);
    EXPECT_EQ(std::string(buf, got), "xyz");
}

TEST(File, WriteFailureIsReported)
{
    // /dev/full accepts the open and fails every write (no space left).
    File full(MrString("/dev/full"), File::kGenericWrite, 0, File::kOpenExisting, File::kAttributeNormal);
    ASSERT_EQ(full.Open(), kStreamOk);
    uint32_t written = 0;
    // Capturing starts before the first write, so both failures fall into it.
    XLogCapture capture;
    EXPECT_EQ(full.Write("abc", 3, written), kStreamError);
    EXPECT_EQ(full.Write("def", 3, written), kStreamError);
    // The first failure names the file and the reason, once: its callers only say what was
    // not stored.
    const XLogCapture::Lines lines = capture.TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, uint32_t(XLOG_ERROR));
    EXPECT_EQ(lines[0].second, "ERROR: Cannot write file /dev/full: " + std::string(std::strerror(ENOSPC)) + "!");
    // A File that was never opened refuses both directions with an error. The log lines were taken
    // earlier, so these calls do not affect the count of one.
    File closed;
    EXPECT_EQ(closed.Write("abc", 3, written), kStreamError);
    char b;
    uint32_t got;
    EXPECT_EQ(closed.Read(&b, 1, got), kStreamError);
}

TEST(File, BlockModeReadsWholeUnits)
{
    TempDir dir;
    const std::string data = Pattern(20000);
    dir.Write("blocks.bin", data);
    File f(M(dir.Path("blocks.bin")), File::kGenericRead, File::kShareRead, File::kOpenExisting, File::kAttributeNormal,
           true);
    ASSERT_EQ(f.Open(), kStreamOk);

    // The block starts at the position rounded down to 2048. The lengths checked fit a doubling of
    // 2048 until it exceeds the offset in the block plus the size: 952 + 2000 = 2952 gives 4096,
    // and 0 + 5000 gives 8192.
    struct Case {
        uint32_t position, size;
        uint64_t blockOffset;
        uint32_t blockLength;
    } cases[] = {
        {3000, 100, 2048, 2048},                                       // bytes 952..1051 of the block at 2048
        {3000, 2000, 2048, 4096}, {0, 2048, 0, 4096},                  // offset + remaining = 2048 is not below 2048
        {4096, 5000, 4096, 8192}, {100, 20000 - 100 - 1, 16384, 4096}, // last block of a long read
    };
    for (const Case& c : cases) {
        std::string out(c.size, '\0');
        uint32_t got = 0;
        ASSERT_EQ(f.Seek(c.position, 0), kStreamOk);
        ASSERT_EQ(f.Read(out.data(), c.size, got), kStreamOk);
        EXPECT_EQ(got, c.size);
        EXPECT_EQ(out, data.substr(c.position, c.size)) << c.position << "+" << c.size;
        // The position follows the bytes handed out, not the larger block that was loaded for
        // them.
        EXPECT_EQ(f.GetBlockPosition(), c.position + c.size);
        EXPECT_EQ(f.GetLastBlockOffset() % File::kBlockUnit, 0u);
        // The read of 19899 bytes is checked only for its data, its end position and an aligned
        // block; the offset and length in its table entry are not compared.
        if (c.size <= 5000) {
            EXPECT_EQ(f.GetLastBlockOffset(), c.blockOffset);
            EXPECT_EQ(f.GetLastBlockLength(), c.blockLength);
        }
    }
}

TEST(File, BlockModeStopsAtTheEndOfTheFile)
{
    TempDir dir;
    // With 3000 bytes the block at 2048 holds only 3000 - 2048 = 952, less than a full unit.
    const std::string data = Pattern(3000);
    dir.Write("short.bin", data);
    File f(M(dir.Path("short.bin")), File::kGenericRead, File::kShareRead, File::kOpenExisting, File::kAttributeNormal,
           true);
    ASSERT_EQ(f.Open(), kStreamOk);
    // All reads share this buffer, so each check looks only at the part that its own read filled.
    std::string out(500, '\0');
    uint32_t got = 0;
    // Inside the short last block: served although the block came back short.
    f.Seek(2048, 0);
    EXPECT_EQ(f.Read(out.data(), 100, got), kStreamOk);
    EXPECT_EQ(got, 100u);
    EXPECT_EQ(out.substr(0, 100), data.substr(2048, 100));
    // Reaching past the end: what is there, no endless loop.
    f.Seek(2900, 0);
    // From 2900 only 100 of the 500 bytes exist, and they are returned with kStreamOk as in a
    // plain read.
    EXPECT_EQ(f.Read(out.data(), 500, got), kStreamOk);
    EXPECT_EQ(got, 100u);
    EXPECT_EQ(out.substr(0, 100), data.substr(2900));
    // At or beyond the end: end of data.
    f.Seek(3000, 0);
    EXPECT_EQ(f.Read(out.data(), 10, got), kStreamEndOfData);
    EXPECT_EQ(got, 0u);
    f.Seek(9000, 0);
    // Position 9000 lies far behind the data; the read gives the same status as at the exact end.
    EXPECT_EQ(f.Read(out.data(), 10, got), kStreamEndOfData);
}

TEST(InputStream, ReadLine)
{
    // The size includes the terminator: size 10 takes nine characters, and size 1 gives an empty
    // text and still kStreamOk. A line feed stays in the text. Text that runs into the end of the
    // data comes back together with kStreamEndOfData, so a caller must look at the length before
    // it drops the result.
    struct Case {
        std::string input;
        uint32_t size;
        std::string line;
        uint32_t status;
    } cases[] = {
        {"abcdefghijkl", 10, "abcdefghi", kStreamOk},
        {"ab\ncd", 10, "ab\n", kStreamOk},
        {"ab", 10, "ab", kStreamEndOfData},
        {"", 10, "", kStreamEndOfData},
        {"abc", 1, "", kStreamOk},
    };
    for (const Case& c : cases) {
        InputStreamMemory in(c.input);
        char buf[32];
        // Filling the buffer and setting an impossible length make sure that the terminator and
        // the length checked below come from ReadLine.
        std::memset(buf, 'x', sizeof buf);
        uint32_t len = 99;
        EXPECT_EQ(in.ReadLine(buf, c.size, len), c.status) << c.input;
        EXPECT_EQ(std::string(buf, len), c.line) << c.input;
        EXPECT_EQ(buf[len], '\0');
    }
    InputStreamMemory failing("abcdef");
    // Two bytes arrive before the error. They stay in the buffer, terminated, although the status
    // is an error.
    failing.FailAt(2, kStreamError);
    char buf[16];
    uint32_t len = 0;
    EXPECT_EQ(failing.ReadLine(buf, 16, len), kStreamError);
    EXPECT_STREQ(buf, "ab");
}

TEST(FileSystem, IsAbsoluteAndResolve)
{
    // A leading slash or backslash makes a path absolute, and so does a drive with a separator.
    // C:x names a file relative to the current folder of that drive and does not count.
    struct Case {
        const char* path;
        bool absolute;
    } cases[] = {{"\\share", true}, {"C:\\x", true}, {"/tmp/x", true}, {"C:x", false},
                 {"x\\y", false},   {"", false},     {"x", false}};
    for (const Case& c : cases)
        EXPECT_EQ(FileSystem::IsAbsolutePath(MrString(c.path)), c.absolute) << c.path;
    FileSystem fs;
    // A relative name is appended to the base folder, while an absolute path ignores it.
    fs.SetBaseFolder(MrString("/base/"));
    EXPECT_EQ(fs.ResolvePath(MrString("rel.txt")).ToUtf8(), "/base/rel.txt");
    EXPECT_EQ(fs.ResolvePath(MrString("/abs.txt")).ToUtf8(), "/abs.txt");
}

TEST(FileSystem, FileExists)
{
    TempDir dir;
    dir.Write("here.txt", "1");
    EXPECT_TRUE(FileSystem::FileExists(dir.Path("here.txt").c_str()));
    EXPECT_TRUE(FileSystem::FileExists(M(dir.Path("here.txt"))));
    EXPECT_FALSE(FileSystem::FileExists(dir.Path("gone.txt").c_str()));
    EXPECT_FALSE(FileSystem::FileExists(dir.Root().c_str())); // a folder is no file
    // The cast selects the overload for C strings; a null path is answered with false.
    EXPECT_FALSE(FileSystem::FileExists(static_cast<const char*>(nullptr)));
}

TEST(FileSystem, RenameKeepsTheTargetWhenTheMoveFails)
{
    // The steps build on one another: db.bak must still hold "old" after both failures, then takes
    // the content of db.dbs, and is itself moved at the end.
    TempDir dir;
    FileSystem fs;
    dir.Write("db.dbs", "new");
    dir.Write("db.bak", "old");
    // Without overwrite an existing target stays and the move fails.
    EXPECT_FALSE(fs.Rename(M(dir.Path("db.dbs")), M(dir.Path("db.bak")), false));
    // POSIX rename replaces an existing target without asking, so the refusal has to come from
    // Rename.
    EXPECT_EQ(TempDir::ReadAll(dir.Path("db.bak")), "old");
    EXPECT_EQ(TempDir::ReadAll(dir.Path("db.dbs")), "new");
    // A failing move with overwrite (source missing) leaves the old target in place.
    EXPECT_FALSE(fs.Rename(M(dir.Path("nothing.dbs")), M(dir.Path("db.bak")), true));
    EXPECT_EQ(TempDir::ReadAll(dir.Path("db.bak")), "old");
    // Overwrite replaces.
    EXPECT_TRUE(fs.Rename(M(dir.Path("db.dbs")), M(dir.Path("db.bak")), true));
    EXPECT_EQ(TempDir::ReadAll(dir.Path("db.bak")), "new");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("db.dbs")));
    // Plain move to a free name; relative names resolve against the base folder.
    fs.SetBaseFolder(M(dir.Root() + "/"));
    EXPECT_TRUE(fs.Rename(MrString("db.bak"), MrString("moved.bin"), false));
    EXPECT_EQ(TempDir::ReadAll(dir.Path("moved.bin")), "new");
}

TEST(FileSystem, CreateDirectoryPath)
{
    TempDir dir;
    FileSystem fs;
    // The path mixes both separators and none of its three folders exists, so parents have to be
    // created first, from left to right.
    const std::string target = dir.Root() + "\\a\\b/c";
    EXPECT_TRUE(fs.CreateDirectoryPath(M(target)));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Root() + "/a/b/c"));
    // The full path exists already: the last creation fails.
    EXPECT_FALSE(fs.CreateDirectoryPath(M(target)));
    // Trailing separators are dropped.
    EXPECT_TRUE(fs.CreateDirectoryPath(M(dir.Root() + "/x/y/")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Root() + "/x/y"));
    // Relative to the base folder.
    fs.SetBaseFolder(M(dir.Root() + "/"));
    EXPECT_TRUE(fs.CreateDirectoryPath(MrString("rel\\sub")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Root() + "/rel/sub"));
}
