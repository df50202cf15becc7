// The document of the GUI compiler: the run configuration and the log settings of a run.
#pragma once

#include "QVFCreatorApp/Configuration/AppConfig.h"
#include "VyCommon/MrString.h"

class SettingsStore;

namespace gui {

class QVFCreatorAppDoc {
public:
    // The program's own profile: HKEY_CURRENT_USER\Software\Tolvane\CSV2QVF, section "Settings".
    static constexpr const char* kProfileKey = "Software\\Tolvane\\CSV2QVF\\Settings";
    static constexpr const char* kDefaultLogFileName = "c:\\temp\\log.txt";

    QVFCreatorAppDoc() = default;
    virtual ~QVFCreatorAppDoc() = default;

    // AppConfig::Load, then "LogInFile" (default 1) and "LogFileName" (default c:\temp\log.txt).
    void LoadSettings();
    // AppConfig::Save, then the two profile values; the profile is written at once.
    void SaveSettings();

    // The store of the profile (the platform context's, or the process-wide one).
    static SettingsStore& Profile();

    AppConfig m_appConfig;
    bool m_logInFile = true;
    MrString m_logFileName{MrString::Wide}; // UTF-16: a file name may hold any letter
    bool m_autoClose = false;               // set by a command-line run only
    bool m_modified = false;
};

} // namespace gui
