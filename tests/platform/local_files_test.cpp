// Files written whole or not at all.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/LocalFiles.h"
#include "tests/common/FileSizeLimit.h"

namespace fs = std::filesystem;

namespace {

class LocalFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::path(::testing::TempDir()) / ("local_files_" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    static std::string Read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir))
            names.insert(e.path().filename().string());
        return names;
    }
    fs::path m_dir;
};

TEST_F(LocalFilesTest, AFileIsReplacedWholeOrKeptAsItWas)
{
    const fs::path file = m_dir / "data.txt";
    std::ofstream(file, std::ios::binary) << "old";
    ASSERT_TRUE(LocalFiles::WriteAtomically(file.string(), "new text"));
    EXPECT_EQ(Read(file), "new text");
    EXPECT_EQ(Names(), std::set<std::string>{"data.txt"});

    // A write that cannot go through (the process may write no more than 4 KiB to a file, as on
    // a full disk) leaves the file as it was and nothing beside it.
    bool written = true;
    {
        const FileSizeLimit limit(4096);
        written = LocalFiles::WriteAtomically(file.string(), std::string(64 * 1024, 'x'));
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(Read(file), "new text");
    EXPECT_EQ(Names(), std::set<std::string>{"data.txt"});

    // A file not committed is dropped.
    {
        LocalFiles::AtomicFile f(file.string());
        ASSERT_TRUE(f.Open());
        ASSERT_TRUE(f.Write("half", 4));
    }
    EXPECT_EQ(Read(file), "new text");
    EXPECT_EQ(Names(), std::set<std::string>{"data.txt"});
}

// A target that is no regular file (here a pipe; the same holds for a device such as /dev/null)
// is written directly and stays what it is.
TEST_F(LocalFilesTest, APipeIsWrittenDirectly)
{
    const fs::path pipe = m_dir / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The read end is open first, so the writer's open does not wait for a reader.
    const int readEnd = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    const bool written = LocalFiles::WriteAtomically(pipe.string(), "through the pipe");
    char buffer[64] = {};
    const ssize_t n = read(readEnd, buffer, sizeof buffer);
    close(readEnd);
    EXPECT_TRUE(written);
    EXPECT_EQ(std::string(buffer, n > 0 ? size_t(n) : 0), "through the pipe");
    struct stat st {};
    ASSERT_EQ(stat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(Names(), std::set<std::string>{"pipe"});
}

} // namespace
