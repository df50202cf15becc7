#pragma once
// A fixture whose diagnostics folder (the settings value DiagnosticFiles reads) is a fresh
// temporary folder, m_dir / "diag"; the settings store is pointed back at no file afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Platform/SettingsStore.h"

class DiagnosticsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_dir = std::filesystem::path(::testing::TempDir()) / ("geometry_" + test + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        const std::string ini = (m_dir / "settings.ini").string();
        std::ofstream(ini) << "[Software\\Tolvane\\QVFCreator\\Diagnostics]\nFolder=sz:" << Diag().string() << "\n";
        SettingsStore::Instance().SetFilePath(ini);
    }
    void TearDown() override
    {
        SettingsStore::Instance().SetFilePath("/nonexistent/qvf-settings.ini");
        std::filesystem::remove_all(m_dir);
    }
    std::filesystem::path Diag() const { return m_dir / "diag"; }
    static std::string Read(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path m_dir;
};
