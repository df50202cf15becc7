// A scratch world for the installers: the program folder with its pois folder, a folder that
// stands for the device, folders that stand for memory cards, a settings file of its own and a
// scripted user interface.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Platform/SettingsStore.h"
#include "synctool/Common/SyncToolSettings.h"
#include "synctool/ScriptedSyncUi.h"
#include "synctool/Transport/CeFolderTransport.h"
#include "synctool/Transport/CeTransportRecorder.h"
#include "tests/synctool_transport/ScratchDevice.h"

namespace install_test {

using Strings = std::vector<std::string>;

// Answers like the scripted interface; runs a hook when the not-found dialog comes up (a test
// plugs the device in there).
class PluggingUi : public SyncTool::ScriptedSyncUi {
public:
    using ScriptedSyncUi::ScriptedSyncUi;
    std::function<void()> onDeviceNotFound;
    SyncTool::DeviceNotFound AskDeviceNotFound() override
    {
        if (onDeviceNotFound)
            onDeviceNotFound();
        return ScriptedSyncUi::AskDeviceNotFound();
    }
};

// Sets an environment variable for its lifetime and puts back what was there before.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value) : name_(std::move(name))
    {
        const char* old = std::getenv(name_.c_str());
        had_ = old != nullptr;
        old_ = old ? old : "";
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (had_)
            ::setenv(name_.c_str(), old_.c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

class InstallWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "synctool_install_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base = fs::path(pattern);
        program = base / "program";
        pois = program / "pois";
        device = base / "device";
        outside = base / "outside";
        fs::create_directories(pois);
        fs::create_directories(outside);
        SettingsStore& store = SettingsStore::Instance();
        oldSettings = store.FilePath();
        settingsFile = base / "settings.ini";
        store.SetFilePath(settingsFile.string());
        Set("ProgramFolder", program.string());
        Set("DeviceFolder", device.string());
        Set("MediaFolders", "");
        installed = std::make_unique<SyncTool::ScopedSyncUi>(ui);
    }
    void TearDown() override
    {
        installed.reset();
        SettingsStore::Instance().SetFilePath(oldSettings);
        std::error_code ec;
        fs::remove_all(base, ec);
    }

public:
    static void Set(const std::string& name, const std::string& value)
    {
        SettingsStore::Instance().SetString(SyncToolSettings::kKey, name, value);
    }
    // Memory cards: folders below base/media, listed in the setting in the given order.
    void Cards(const Strings& names)
    {
        std::string list;
        for (const std::string& n : names) {
            fs::create_directories(base / "media" / n);
            list += (list.empty() ? "" : ";") + (base / "media" / n).string();
        }
        Set("MediaFolders", list);
    }
    fs::path Card(const std::string& name) const { return base / "media" / name; }

    static void Put(const fs::path& p, const std::string& bytes) { ScratchDevice::Put(p, bytes); }
    static std::string Get(const fs::path& p) { return ScratchDevice::Get(p); }
    // Every item below a folder, relative, in byte order: "a/", "a/b.txt:3", "link@"; "-" when the
    // folder is not there.
    static std::string Tree(const fs::path& folder)
    {
        if (!fs::exists(folder))
            return "-";
        std::string tree = ScratchDevice::Tree(folder);
        if (!tree.empty())
            tree.pop_back(); // the blank after the last item
        return tree;
    }

protected:
    // A device layer over the device folder that records every call.
    std::shared_ptr<CeTransportRecorder> Recorder()
    {
        fs::create_directories(device);
        return std::make_shared<CeTransportRecorder>(std::make_shared<CeFolderTransport>(device.string()));
    }
    // The kinds of the recorded user-interface events, joined by ' '.
    std::string Kinds() const
    {
        std::string out;
        for (const SyncTool::UiEvent& e : ui.Events())
            out += (out.empty() ? "" : " ") + e.kind;
        return out;
    }
    // A stand-in program: a shell script that appends its working folder and arguments (one a
    // line) to log, then runs body.
    static void Script(const fs::path& path, const fs::path& log, const std::string& body = "")
    {
        Put(path, "#!/bin/sh\n{ echo \"cwd=$(pwd)\"; for a in \"$@\"; do echo \"arg=$a\"; done; } >> '" + log.string() +
                      "'\n" + body);
        fs::permissions(path, fs::perms(0755));
        fs::permissions(path.parent_path(), fs::perms(0755));
    }

    fs::path base, program, pois, device, outside, settingsFile;
    std::string oldSettings;
    PluggingUi ui;
    std::unique_ptr<SyncTool::ScopedSyncUi> installed;
};

} // namespace install_test
