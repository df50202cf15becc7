#include "Platform/TempClusterDb.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "Platform/Platform.h"
#include "Platform/RunCleanup.h"

std::string TempClusterDb::BaseFolder()
{
    std::string base = Platform::GetEnv("TEMP");
    if (base.empty())
        base = "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base;
}

TempClusterDb::TempClusterDb(const std::string& prefix, const std::string& fileName)
{
    std::string pattern = BaseFolder() + "/" + prefix + std::to_string(::getpid()) + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr)
        return;
    m_folder = buf.data();
    m_databasePath = m_folder + "/" + fileName;
    m_cleanupKey = RunCleanup::Register(m_folder);
}

TempClusterDb::~TempClusterDb()
{
    Remove();
}

void TempClusterDb::Remove()
{
    if (m_folder.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec); // the result is not looked at
    RunCleanup::Unregister(m_cleanupKey);
    m_folder.clear();
    m_databasePath.clear();
}

int TempClusterDb::RemoveStale(const std::string& prefix)
{
    return RunCleanup::RemoveDeadRunDebris(BaseFolder(), prefix, "", RunCleanup::DebrisKind::kFolder);
}
