#include "QVFCreatorCustomerApp/TempClusterDb.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "Platform/Platform.h"

std::string TempClusterDb::BaseFolder()
{
    std::string base = Platform::GetEnv("TEMP");
    if (base.empty())
        base = "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base;
}

TempClusterDb::TempClusterDb()
{
    std::string pattern = BaseFolder() + "/QVFCreator-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr)
        return;
    m_folder = buf.data();
    m_databasePath = m_folder + "/db.dbs";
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
    m_folder.clear();
    m_databasePath.clear();
}
