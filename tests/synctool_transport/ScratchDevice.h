/*
 * Builds the fixture that lets tests run RapiLibrary against an ordinary folder on disk. Calls go
 * from RapiLibrary through a CeTransportRecorder to a CeFolderTransport rooted at the device
 * folder. The recorder stays reachable, so a test can set failures and read back the calls. Put,
 * Get and Tree go straight to the disk instead, so they don't depend on the code under test.
 */
#pragma once
// A scratch folder with a "device" root inside and an "outside" folder beside it, so a test can
// check that nothing outside the root was touched.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "synctool/Transport/CeFolderTransport.h"
#include "synctool/Transport/CeTransportRecorder.h"
#include "synctool/Transport/RapiLibrary.h"

namespace fs = std::filesystem;

struct ScratchDevice {
    ScratchDevice()
    {
        // mkdtemp overwrites the six X's in place, so it needs a writable string and not a
        // literal.
        std::string pattern = (fs::temp_directory_path() / "ce_device_XXXXXX").string();
        base = mkdtemp(pattern.data());
        root = fs::path(base) / "device";
        outside = fs::path(base) / "outside";
        fs::create_directories(root);
        fs::create_directories(outside);
        recorder = std::make_shared<CeTransportRecorder>(std::make_shared<CeFolderTransport>(root.string()));
        rapi = std::make_unique<RapiLibrary>(recorder);
    }
    ~ScratchDevice()
    {
        rapi.reset();
        recorder.reset();
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        fs::remove_all(base, ec);
    }
    static void Put(const fs::path& p, const std::string& bytes)
    {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string Get(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Every file below a folder, relative, sorted, with its size: "a/b.txt:3".
    static std::string Tree(const fs::path& folder)
    {
        std::vector<std::string> items;
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            const std::string rel = e.path().lexically_relative(folder).string();
            // Links are asked for first because is_directory follows them and would report a
            // linked folder as "/".
            if (e.is_symlink())
                items.push_back(rel + "@");
            else if (e.is_directory())
                items.push_back(rel + "/");
            else
                items.push_back(rel + ":" + std::to_string(e.file_size()));
        }
        std::sort(items.begin(), items.end());
        std::string out;
        for (const std::string& i : items)
            out += i + " ";
        return out;
    }

    fs::path base, root, outside;
    std::shared_ptr<CeTransportRecorder> recorder;
    std::unique_ptr<RapiLibrary> rapi;
};
