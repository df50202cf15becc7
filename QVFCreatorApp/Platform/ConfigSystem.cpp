/*
 * Reads and writes named numbers and texts in a settings store and gathers the file writes of
 * several changes into one. The accessors hold m_lock, turn the key text into a key with
 * ParseKeyName, ask OpenKey whether it may be used and only then touch the store. A successful
 * setter calls ScheduleFlush, which hands this object to the timer service. Fire later saves the
 * store and lowers the pending flag, so the next write can start a new delay. The destructor
 * withdraws a waiting timer and saves once more.
 */
#include "QVFCreatorApp/Platform/ConfigSystem.h"

#include <vector>

#include "Platform/SettingsStore.h"
#include "QVFCreatorApp/Platform/OSRegistry.h"
#include "QVFCreatorApp/Platform/PlatformInfo.h"
#include "QVFCreatorApp/Platform/PlatformTrace.h"

namespace gui {

ConfigSystem::ConfigSystem(const MrString& applicationName, const MrString& moduleDirectory, TimerCtrl* timers,
                           SettingsStore* store)
    : TimerCallback(kFlushDelayMs, false), m_timers(timers), m_store(store ? store : &SettingsStore::Instance()),
      m_applicationName(applicationName)
{
    // The directory must already end with a separator, because the name is appended directly:
    // "/opt/app/" and "Tool" give "/opt/app/Tool.reg".
    const std::string base = moduleDirectory.ToUtf8() + applicationName.ToUtf8();
    m_exportFile = base + ".reg";
    m_backupFile = base + "_bak.reg";
    m_originalFile = base + "_orig.reg";
    std::vector<DriveRecord> drives;
    GetRemovableDrives(drives);
    const std::string own = moduleDirectory.ToUtf8();
    for (const DriveRecord& d : drives) {
        const std::string root = d.GetEntryPath().ToUtf8();
        // Skips the drive the program itself runs from by comparing its root with an equally long
        // start of the program's folder. With root "/media/stick/" (13 characters) and folder
        // "/media/stick/app/", the first 13 characters match, so the loop goes on to the next
        // drive. A root longer than the folder is harmless to substr, which then yields the whole
        // folder.
        if (!SamePathIgnoringSeparators(root, own.substr(0, root.size()))) {
            m_driveFile = root + applicationName.ToUtf8() + ".reg";
            break;
        }
    }
}

ConfigSystem::~ConfigSystem()
{
    // The flag is copied under the lock, but RemoveTimer runs with the lock released. A Fire on
    // another thread needs m_lock to finish, so a removal that waited for it while holding the
    // lock could never end.
    bool pending = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        pending = m_pending;
    }
    if (pending && m_timers != nullptr)
        m_timers->RemoveTimer(this);
    // The flush of every key: the store file.
    m_store->Save();
}

void ConfigSystem::Fire()
{
    // Setters change the store under this same lock. A write therefore either comes before the
    // save and is part of it, or comes after it, finds the flag down and starts a new delay.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_pending = false;
    m_store->Save();
}

bool ConfigSystem::IsFlushPending() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_pending;
}

void ConfigSystem::ScheduleFlush()
{
    // A pending flush is not postponed by further writes: after writes at 0 s and 9 s, one save at
    // about 10 s covers both.
    if (m_pending || m_timers == nullptr)
        return;
    m_pending = true;
    // When the timer is refused the flag comes down again, so the next write makes another attempt
    // instead of relying on a Fire that will not come.
    if (!m_timers->AddTimer(this))
        m_pending = false;
}

bool ConfigSystem::RetrieveNumericalValue(const MrString& key, const MrString& name, int32_t& value,
                                          int32_t defaultValue)
{
    ScopeTrace scope("ConfigSystem::RetrieveNumericalValue\n", TRACE_CONFIG, 10);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (key.IsEmpty())
        return false;
    const OSRegistry::Key k = OSRegistry::ParseKeyName(key, m_applicationName);
    if (!OSRegistry::OpenKey(*m_store, k, false)) {
        Tracer::Trace(TRACE_CONFIG, 2, "ConfigSystem::RetrieveNumericalValue: ERROR: Could not open registry key %s!\n",
                      k.subKey.c_str());
        value = defaultValue;
        return false;
    }
    uint32_t dword = 0;
    if (!m_store->QueryDword(k.StoreKey(), name.ToUtf8(), dword)) {
        Tracer::Trace(TRACE_CONFIG, 2,
                      "ConfigSystem::RetrieveNumericalValue: ERROR: Could not get registry data for key %s and value "
                      "name %s!\n",
                      k.subKey.c_str(), name.ToUtf8().c_str());
        value = defaultValue;
        return false;
    }
    // Undoes the cast in SetRegistryInt: -1 is stored as 0xFFFFFFFF and comes back as -1.
    value = static_cast<int32_t>(dword);
    return true;
}

bool ConfigSystem::SetRegistryInt(const MrString& key, const MrString& name, int32_t value)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const OSRegistry::Key k = OSRegistry::ParseKeyName(key, m_applicationName);
    // Opening for writing only checks the key and changes nothing in the store, so a call rejected
    // below for its empty name leaves no trace there.
    if (!OSRegistry::OpenKey(*m_store, k, true)) {
        Tracer::Trace(TRACE_CONFIG, 2, "OSRegistry::SetRegistryInt: ERROR: Could not open or create registry key %s!\n",
                      k.subKey.c_str());
        return false;
    }
    if (name.IsEmpty()) {
        Tracer::Trace(TRACE_CONFIG, 2,
                      "OSRegistry::SetRegistryInt: ERROR: Could not set registry data for key %s and value name %s!\n",
                      k.subKey.c_str(), "");
        return false;
    }
    m_store->SetDword(k.StoreKey(), name.ToUtf8(), static_cast<uint32_t>(value));
    ScheduleFlush();
    return true;
}

bool ConfigSystem::GetRegistryString(const MrString& key, const MrString& name, MrString& text,
                                     const MrString& defaultValue)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const OSRegistry::Key k = OSRegistry::ParseKeyName(key, m_applicationName);
    if (!OSRegistry::OpenKey(*m_store, k, false)) {
        Tracer::Trace(TRACE_CONFIG, 2, "OSRegistry::GetRegistryString: ERROR: Could not open registry key %s!\n",
                      k.subKey.c_str());
        text = defaultValue;
        return false;
    }
    std::string value;
    // An empty text counts as missing: after SetRegistryString has stored one, reading it gives
    // false and the default.
    if (!m_store->QueryString(k.StoreKey(), name.ToUtf8(), value) || value.empty()) {
        Tracer::Trace(TRACE_CONFIG, 2,
                      "OSRegistry::GetRegistryString: ERROR: Could not get registry data for key %s and value name "
                      "%s!\n",
                      k.subKey.c_str(), name.ToUtf8().c_str());
        text = defaultValue;
        return false;
    }
    const MrString read = MrString::FromUtf8(value, MrString::Wide);
    // The store file may hold a longer text than SetRegistryString accepts, so the limit is
    // checked on reading too. It applies to the UTF-16 form, which is why the conversion comes
    // first.
    if ((read.GetLength() + 1) * 2 > OSRegistry::kMaxStringBytes) {
        Tracer::Trace(TRACE_CONFIG, 2,
                      "OSRegistry::GetRegistryString: ERROR: Strange, could not get registry data for key %s and value "
                      "name %s!\n",
                      k.subKey.c_str(), name.ToUtf8().c_str());
        text = defaultValue;
        return false;
    }
    text = read;
    return true;
}

bool ConfigSystem::SetRegistryString(const MrString& key, const MrString& name, const MrString& text)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const OSRegistry::Key k = OSRegistry::ParseKeyName(key, m_applicationName);
    if (!OSRegistry::OpenKey(*m_store, k, true)) {
        Tracer::Trace(TRACE_CONFIG, 2,
                      "OSRegistry::SetRegistryString: ERROR: Could not open or create registry key %s!\n",
                      k.subKey.c_str());
        return false;
    }
    // This wide copy serves only to measure the text; the store receives UTF-8. With the
    // terminator counted, 1023 units make (1023 + 1) * 2 = 2048 bytes and still fit, while 1024
    // units make 2050 and are refused.
    const MrString wide(MrString::Wide, text);
    if (name.IsEmpty() || (wide.GetLength() + 1) * 2 > OSRegistry::kMaxStringBytes) {
        Tracer::Trace(TRACE_CONFIG, 2,
                      "OSRegistry::SetRegistryString: ERROR: Could not set registry data for key %s and value name "
                      "%s!\n",
                      k.subKey.c_str(), name.ToUtf8().c_str());
        return false;
    }
    m_store->SetString(k.StoreKey(), name.ToUtf8(), text.ToUtf8());
    ScheduleFlush();
    return true;
}

} // namespace gui
