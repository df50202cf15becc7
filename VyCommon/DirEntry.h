#pragma once
// An entry of the file system: its path (a wide MrString) and two further names that this
// program does not use (display name and short name).

#include "VyCommon/MrString.h"

class DirEntry {
public:
    DirEntry() : m_path(MrString::Wide), m_displayName(MrString::Wide), m_shortName(MrString::Wide) {}
    explicit DirEntry(const MrString& path)
        : m_path(MrString::Wide, path), m_displayName(MrString::Wide), m_shortName(MrString::Wide)
    {
    }
    virtual ~DirEntry() = default;

    const MrString& GetEntryPath() const { return m_path; }
    void SetEntryPath(const MrString& path) { m_path = MrString(MrString::Wide, path); }

protected:
    MrString m_path;
    MrString m_displayName;
    MrString m_shortName;
};
