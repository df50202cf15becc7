// Configuration access of the GUI compiler: named numbers and texts under registry keys
// (see OSRegistry.h for the key texts), kept in the settings store.
//
// A write changes the store at once; the store file is written 10 s after the first write
// that found no flush pending (one-shot timer of the timer service), and when the object goes.
// Failures are trace lines only: callers get false and the default.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "QVFCreatorApp/Platform/TimerCtrl.h"
#include "VyCommon/MrString.h"

class SettingsStore;

namespace gui {

class ConfigSystem : public TimerCallback {
public:
    static constexpr uint32_t kFlushDelayMs = 10000;

    // timers may be null (no delayed flush; the store file is written when the object goes).
    ConfigSystem(const MrString& applicationName, const MrString& moduleDirectory, TimerCtrl* timers,
                 SettingsStore* store);
    ~ConfigSystem() override;
    ConfigSystem(const ConfigSystem&) = delete;
    ConfigSystem& operator=(const ConfigSystem&) = delete;

    // The delayed flush: writes the store file and clears the pending flag.
    void Fire() override;

    virtual bool RetrieveNumericalValue(const MrString& key, const MrString& name, int32_t& value,
                                        int32_t defaultValue);
    virtual bool SetRegistryInt(const MrString& key, const MrString& name, int32_t value);
    virtual bool GetRegistryString(const MrString& key, const MrString& name, MrString& text,
                                   const MrString& defaultValue);
    virtual bool SetRegistryString(const MrString& key, const MrString& name, const MrString& text);

    bool IsFlushPending() const;
    SettingsStore& GetStore() const { return *m_store; }
    // Names of a registry export beside the program: "<dir><app>.reg", "_bak", "_orig", and the
    // same name on the first removable drive other than the program's own ("" when none).
    const std::string& GetExportFileName() const { return m_exportFile; }
    const std::string& GetBackupFileName() const { return m_backupFile; }
    const std::string& GetOriginalFileName() const { return m_originalFile; }
    const std::string& GetDriveFileName() const { return m_driveFile; }

private:
    void ScheduleFlush(); // caller holds m_lock

    bool m_pending = false;
    std::string m_exportFile;
    std::string m_backupFile;
    std::string m_originalFile;
    std::string m_driveFile;
    mutable std::recursive_mutex m_lock;
    TimerCtrl* m_timers;
    SettingsStore* m_store;
    MrString m_applicationName;
};

} // namespace gui
