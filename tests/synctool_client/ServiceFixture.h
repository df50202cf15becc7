/*
 * Gives each client test its own local service and its own files, so that no test sees the caches
 * of another. A test builds the fixture, checks `started`, fills the answer table with Set and
 * makes its client from Config(). Lists and downloads then ask the lookup address, and next the
 * folder it names; Answer serves both kinds of request. Afterwards Targets, Read and Tree show
 * what was asked for and what lies on disk. Test and server share the answer table, hence the
 * mutex.
 */
#pragma once
// A fake POI service on 127.0.0.1 with the lookup script and the provider scripts, a scratch
// program folder, the scripted user interface and a log capture, for the client tests.

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "FakePoiService.h"
#include "synctool/Client/CSyncClass.h"
#include "synctool/ScriptedSyncUi.h"
#include "tests/common/LogCapture.h"

namespace fs = std::filesystem;

// "geheim" and its MD5 digest (md5sum).
inline constexpr const char* kPassword = "geheim";
inline constexpr const char* kDigest = "e8636ea013e682faf61f56ce1cb1ab5c";

inline std::string Framed(const std::string& payload)
{
    return "TARVIXSYNFILE" + payload + "TARVIXSYNFILE";
}

// A 24-bit bitmap file of w by h pixels, all magenta but the first pixel.
inline std::string BitmapFile(int w, int h)
{
    // Bitmap rows are padded to a multiple of 4 bytes. For w = 22 that is 528 bits, rounded up to
    // 544, so 68 bytes: 66 of pixels and 2 of padding.
    const int stride = ((w * 24 + 31) & ~31) / 8;
    const int pixels = stride * h;
    std::string f;
    auto u16 = [&](int v) {
        f += static_cast<char>(v & 0xFF);
        f += static_cast<char>((v >> 8) & 0xFF);
    };
    auto u32 = [&](int v) {
        u16(v & 0xFFFF);
        u16((v >> 16) & 0xFFFF);
    };
    f += "BM";
    u32(54 + pixels);
    u32(0);
    u32(54);
    u32(40);
    u32(w);
    u32(h);
    u16(1);
    u16(24);
    u32(0);
    u32(pixels);
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    // With a positive height the bottom row is stored first, so the odd pixel is the bottom left
    // one. The explicit length 3 keeps the zero byte inside the magenta literal.
    for (int y = 0; y < h; ++y) {
        std::string row;
        for (int x = 0; x < w; ++x)
            row += (x == 0 && y == 0) ? std::string("\x10\x20\x30", 3) : std::string("\xFF\x00\xFF", 3);
        row.resize(static_cast<size_t>(stride), '\0');
        f += row;
    }
    return f;
}

struct ServiceFixture {
    ServiceFixture() : server([this](const FakeRequest& r) { return Answer(r); })
    {
        // mkdtemp replaces the X characters in place, so it needs a writable buffer.
        std::string pattern = (fs::temp_directory_path() / "sync_client_XXXXXX").string();
        scratch = mkdtemp(pattern.data());
        program = scratch / "program";
        fs::create_directories(program);
        started = server.Start();
    }
    ~ServiceFixture()
    {
        // The server's handler points into this object, so the server stops before the folder and
        // the members go.
        server.Stop();
        std::error_code ec;
        fs::remove_all(scratch, ec);
    }

    CSyncClass::Config Config() const
    {
        CSyncClass::Config c;
        c.programFolder = program.string() + "/";
        c.poiServiceHost = "poi.example";
        c.altProviderHost = "alt.example";
        c.lookupUrl = server.Base() + "/reqprov.php";
        c.limits.stallSeconds = 2;
        return c;
    }

    // Answers: the lookup gives base /svc/ (or /alt/); every other target from the table.
    FakeResponse Answer(const FakeRequest& r)
    {
        FakeResponse resp;
        std::lock_guard<std::mutex> lock(mutex);
        if (r.target.rfind("/reqprov.php?", 0) == 0) {
            if (lookupFails) {
                resp.status = 500;
                return resp;
            }
            const bool alt = r.target.find("prov=alt.example") != std::string::npos;
            resp.body = Framed(server.Base() + (alt ? "/alt/" : "/svc/") + "index.php");
            return resp;
        }
        // A target that was not set answers 404, so a test has to serve whatever it expects to
        // succeed.
        auto it = answers.find(r.target);
        if (it == answers.end()) {
            resp.status = 404;
            return resp;
        }
        return it->second;
    }
    void Set(const std::string& target, const std::string& body, int status = 200)
    {
        std::lock_guard<std::mutex> lock(mutex);
        FakeResponse r;
        r.status = status;
        r.body = body;
        // A later Set for a target replaces the earlier answer; tests use this to break one answer
        // of a working set.
        answers[target] = r;
    }
    // The targets requested, the lookups shortened to "lookup".
    std::vector<std::string> Targets() const
    {
        std::vector<std::string> out;
        for (const FakeRequest& r : server.Requests())
            out.push_back(r.target.rfind("/reqprov.php?", 0) == 0 ? "lookup" : r.target);
        return out;
    }
    // A missing file reads as "", the same as an empty one.
    static std::string Read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Every entry below the scratch folder, relative, sorted.
    std::string Tree() const
    {
        std::vector<std::string> items;
        for (const auto& e : fs::recursive_directory_iterator(scratch))
            items.push_back(e.path().lexically_relative(scratch).string() + (e.is_directory() ? "/" : ""));
        std::sort(items.begin(), items.end());
        std::string out;
        for (const auto& i : items)
            out += i + "\n";
        return out;
    }

    fs::path scratch, program;
    // The mutex, the flag and the table are declared before the server because its handler uses
    // them: they are built first and destroyed last.
    std::mutex mutex;
    bool lookupFails = false;
    std::map<std::string, FakeResponse> answers;
    FakePoiService server;
    bool started = false;
    SyncTool::ScriptedSyncUi ui;
    SyncTool::ScopedSyncUi scopedUi{ui};
    LogCapture log;
};
