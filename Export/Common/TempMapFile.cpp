/*
 * Ties one temporary file to this object through m_path: while it is non-empty, the file on disk
 * and its RunCleanup registration belong here. Create sets it, and Publish clears it after the
 * rename, Discard after the unlink. Discard can therefore run in any state, from the destructor or
 * before a new Create.
 */
#include "Export/Common/TempMapFile.h"

#include <cstdio>
#include <unistd.h>

#include "Platform/RunCleanup.h"
#include "VyCommon/File.h"

namespace {

const char kSuffix[] = ".tmp";

void SplitPath(const std::string& path, std::string& folder, std::string& name)
{
    const size_t cut = path.find_last_of('/');
    // "a/b" gives "a" and "b", a bare "b" gives folder ".", and "/b" keeps the slash as its
    // folder.
    folder = cut == std::string::npos ? std::string(".") : path.substr(0, cut == 0 ? 1 : cut);
    name = cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

TempMapFile::~TempMapFile()
{
    Discard();
}

bool TempMapFile::Create(const std::string& target)
{
    Discard();
    std::string path;
    const int fd = RunCleanup::CreateUniqueFile(target + ".", kSuffix, path);
    if (fd < 0)
        return false;
    m_path = path;
    m_target = target;
    m_cleanupKey = RunCleanup::Register(m_path);
    m_file =
        std::make_unique<File>(MrString::FromUtf8(m_path, MrString::Wide), File::kGenericRead | File::kGenericWrite, 0,
                               File::kOpenExisting, File::kAttributeNormal);
    m_file->AttachDescriptor(fd);
    return true;
}

bool TempMapFile::Publish()
{
    if (!m_file)
        return false;
    m_file->Close();
    m_file.reset();
    // A failed rename leaves m_path and the registration in place, so Discard still finds the file
    // to remove.
    if (::rename(m_path.c_str(), m_target.c_str()) != 0)
        return false;
    RunCleanup::Unregister(m_cleanupKey);
    m_path.clear();
    return true;
}

void TempMapFile::Discard()
{
    if (m_file) {
        m_file->Close();
        m_file.reset();
    }
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
        RunCleanup::Unregister(m_cleanupKey);
        m_path.clear();
    }
}

int TempMapFile::RemoveStale(const std::string& target)
{
    std::string folder;
    std::string name;
    SplitPath(target, folder, name);
    return RunCleanup::RemoveDeadRunDebris(folder, name + ".", kSuffix, RunCleanup::DebrisKind::kFile);
}
