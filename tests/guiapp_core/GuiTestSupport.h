/*
 * Gives a test its own folder and a settings store inside it, and reads or writes whole files in
 * binary mode so that line ends stay as given. Derived fixtures call the base SetUp first, since
 * m_dir and m_store exist only after it, and the base TearDown last.
 */
#pragma once
// Helpers of the GUI compiler core tests: a private folder and settings store per test.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Platform/SettingsStore.h"

namespace guitest {

namespace fs = std::filesystem;

inline std::string ReadWhole(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteWhole(const fs::path& p, const std::string& text)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        // Names of parameterized tests contain slashes, which would otherwise split the folder
        // name into nested folders.
        for (char& c : name)
            if (c == '/')
                c = '_';
        m_dir = fs::path(::testing::TempDir()) / ("guiapp_" + std::to_string(getpid()) + "_" + name);
        // A folder left by an earlier process with the same id would bring old files into the
        // test.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_store.emplace((m_dir / "settings.ini").string());
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
    std::optional<SettingsStore> m_store;
};

} // namespace guitest
