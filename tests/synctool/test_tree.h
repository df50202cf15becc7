// Scratch folders for the sync tool tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace synctool_test {

// A fresh folder below the test temp folder, removed at the end of the test.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag)
    {
        // mkdtemp replaces the six X in place, so it needs a writable string; the finished name is
        // then read from the same string.
        std::string pattern = ::testing::TempDir() + "synctool_" + tag + "_XXXXXX";
        if (!::mkdtemp(pattern.data()))
            ADD_FAILURE() << "mkdtemp failed for " << pattern;
        // The slash at the end lets operator/ simply append a name.
        path_ = pattern + "/";
    }
    ~ScratchDir()
    {
        std::error_code ec;
        // The overload with an error code does not throw on a file system error, which matters in
        // a destructor.
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    // Missing parent folders are made first, since opening a stream does not create them.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace synctool_test
