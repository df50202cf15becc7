/*
 * Gives each test a fresh folder that disappears with its TempDir object, and small helpers to
 * fill and read files as raw bytes.
 */
#pragma once
// Temporary folders and files for the stream tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvf-io-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs the writable buffer of the string and
        // not a constant.
        char* p = mkdtemp(tmpl.data());
        if (p == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = p;
    }
    ~TempDir()
    {
        std::error_code ec;
        // The overload with an error code does not throw for file system errors, which would end
        // the program inside a destructor.
        std::filesystem::remove_all(m_path, ec);
    }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string p = Path(name);
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string ReadAll(const std::string& path)
    {
        // Binary mode keeps the bytes unchanged for exact comparison.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string& Root() const { return m_path; }

private:
    std::string m_path;
};

inline std::string DataFile(const std::string& name)
{
    return std::string(QVF_SOURCE_DIR) + "/tests/vycommon_io/data/" + name;
}
