/*
 * Runs SyncHttp against local FakePoiService servers and checks three things: the returned status,
 * what ends up in the output string or file, and which requests the servers recorded. In these
 * tests Get gives the HTTP status, or 0 when a transfer fails or is refused, and a result other
 * than 200 leaves the output string empty. Each server is started before its Base() goes into a
 * URL. Many output strings begin as "stale", so a call that never touches them shows up as a
 * failure.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "FakePoiService.h"
#include "synctool/Client/SyncHttp.h"
#include "tests/common/LogCapture.h"

namespace fs = std::filesystem;

namespace {

// A fresh temporary folder for each instance, removed with its contents when the instance goes out
// of scope.
struct Scratch {
    Scratch()
    {
        // mkdtemp replaces the six X characters in place, so the pattern has to live in a writable
        // string.
        std::string pattern = (fs::temp_directory_path() / "sync_http_XXXXXX").string();
        dir = mkdtemp(pattern.data());
    }
    ~Scratch()
    {
        // With an error_code remove_all reports failure instead of throwing; an exception leaving
        // a destructor would terminate the whole test run.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A missing file reads as an empty string, just like an empty file. Listing is what tells the
    // two apart.
    std::string Read(const std::string& name) const
    {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The names are sorted because directory_iterator has no fixed order. A space follows each
    // name, so a folder holding just icon.bmp gives "icon.bmp " with the trailing space.
    std::string Listing() const
    {
        std::string out;
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        for (const auto& n : names)
            out += n + " ";
        return out;
    }
    fs::path dir;
};

FakeResponse Text(const std::string& body, int status = 200)
{
    FakeResponse r;
    r.status = status;
    r.body = body;
    return r;
}

FakeResponse Redirect(int status, const std::string& location)
{
    FakeResponse r;
    r.status = status;
    // An empty location leaves the header out altogether, which the "no Location header" case
    // relies on.
    if (!location.empty())
        r.extraHeaders = "Location: " + location + "\r\n";
    r.body = "moved";
    return r;
}

TEST(SyncHttp, TextBodyAndTheRequestHeaders)
{
    FakePoiService server([](const FakeRequest&) { return Text("hello"); });
    ASSERT_TRUE(server.Start());
    SyncHttp http;
    std::string out = "stale";
    EXPECT_EQ(http.Get("Tarvix Sync Tool", server.Base() + "/a.php4?x=1", "", &out, false), 200);
    EXPECT_EQ(out, "hello");
    // The last argument is the only option that differs from the first call; it adds the two
    // no-cache headers checked below.
    EXPECT_EQ(http.Get("Tarvix Sync Tool", server.Base() + "/b.php4", "", &out, true), 200);
    const std::vector<FakeRequest> reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].target, "/a.php4?x=1");
    EXPECT_TRUE(reqs[0].HasHeader("User-Agent: CSyncClass/1.0"));
    EXPECT_TRUE(reqs[0].HasHeader(
        "Accept: audio/x-aiff, audio/basic, audio/midi, audio/mpeg, audio/wav, image/jpeg, image/gif, image/jpg, "
        "image/png, image/mng, image/bmp, text/plain, text/html, text/htm"));
    EXPECT_FALSE(reqs[0].HasHeader("Cache-Control: no-cache"));
    EXPECT_TRUE(reqs[1].HasHeader("Cache-Control: no-cache"));
    EXPECT_TRUE(reqs[1].HasHeader("Pragma: no-cache"));
}

TEST(SyncHttp, StatusesOtherThan200KeepNoBody)
{
    const int statuses[] = {401, 404, 500};
    for (int status : statuses) {
        // The error answers carry a real body, so an empty out proves that the body was dropped,
        // not that none was sent.
        FakePoiService server(
            [status](const FakeRequest&) { return Text("TARVIXSYNFILEdenied body textTARVIXSYNFILE", status); });
        ASSERT_TRUE(server.Start());
        SyncHttp http;
        std::string out = "stale";
        EXPECT_EQ(http.Get("s", server.Base() + "/x", "", &out, false), status);
        EXPECT_EQ(out, "");
    }
}

TEST(SyncHttp, OneRedirectIsFollowedByHand)
{
    FakePoiService other([](const FakeRequest&) { return Text("elsewhere"); });
    ASSERT_TRUE(other.Start());
    // result and body are what Get should deliver at the end, while status and location describe
    // the first answer only.
    struct Case {
        const char* name;
        int status;
        std::string location;
        int result;
        std::string body;
    };
    // The second server is already running here because its address is part of the table. This
    // server's address differs per case, so SELF stands in for it.
    const std::vector<Case> cases = {
        {"302 to a second server", 302, other.Base() + "/there", 200, "elsewhere"},
        {"301 to this server", 301, "SELF/final", 200, "final body"},
        {"303 to this server", 303, "SELF/final", 200, "final body"},
        {"a redirect to a redirect returns its status", 302, "SELF/again", 301, ""},
        {"no Location header", 302, "", 0, ""},
        {"ftp target", 302, "ftp://127.0.0.1/file", 0, ""},
        {"relative target", 302, "/final", 0, ""},
        {"file target", 303, "file:///etc/passwd", 0, ""},
    };
    for (const Case& c : cases) {
        // The handler needs the address of the server it belongs to, which does not exist yet. The
        // pointer is captured by reference and set before Start, so it is valid when the first
        // request arrives.
        FakePoiService* self = nullptr;
        FakePoiService server([&](const FakeRequest& r) {
            if (r.target == "/start") {
                std::string loc = c.location;
                // "SELF/final" loses its first four characters and becomes Base() + "/final".
                // Other locations, such as the relative "/final", are sent exactly as the table
                // has them.
                if (loc.rfind("SELF", 0) == 0)
                    loc = self->Base() + loc.substr(4);
                return Redirect(c.status, loc);
            }
            if (r.target == "/again")
                return Redirect(301, self->Base() + "/final");
            return Text("final body");
        });
        self = &server;
        ASSERT_TRUE(server.Start());
        // The second server outlives the cases; a request left over from the first one would spoil
        // the counts below.
        other.ClearRequests();
        SyncHttp http;
        std::string out = "stale";
        EXPECT_EQ(http.Get("s", server.Base() + "/start", "", &out, false), c.result) << c.name;
        EXPECT_EQ(out, c.body) << c.name;
        // This server's requests come first, so index 1 is the follow-up request whichever server
        // received it.
        std::vector<FakeRequest> reqs = server.Requests();
        for (const FakeRequest& r : other.Requests())
            reqs.push_back(r);
        // For "/again" the second answer is a 301 and its status is returned, so the count stays
        // at two and "/final" is never requested. Refused targets stop after the first request.
        if (c.result == 200 || c.result == 301) {
            ASSERT_EQ(reqs.size(), 2u) << c.name;
            EXPECT_TRUE(reqs[0].HasHeader("User-Agent: CSyncClass/1.0")) << c.name;
            // The follow-up request still sends the Accept list but no User-Agent header at all.
            EXPECT_EQ(reqs[1].headers.find("User-Agent"), std::string::npos) << c.name;
            EXPECT_NE(reqs[1].headers.find("Accept: audio/x-aiff"), std::string::npos) << c.name;
        } else {
            EXPECT_EQ(reqs.size(), 1u) << c.name;
        }
    }
}

TEST(SyncHttp, HttpsWithAndWithoutTheAuthority)
{
    Scratch s;
    TestCertificates certs;
    ASSERT_TRUE(certs.Make(s.dir.string()));
    FakePoiService plain([](const FakeRequest&) { return Text("plain"); });
    ASSERT_TRUE(plain.Start());
    FakePoiService secure([&](const FakeRequest& r) {
        if (r.target == "/down")
            return Redirect(302, plain.Base() + "/x");
        return Text("secret payload");
    });
    ASSERT_TRUE(secure.Start(&certs));
    HttpLimits trusting;
    // The test certificate is accepted only through this authority file; the client with default
    // limits gets 0 from the same server.
    trusting.caFile = certs.caFile;
    SyncHttp withCa(trusting);
    SyncHttp withoutCa;
    std::string out;
    EXPECT_EQ(withCa.Get("s", secure.Base() + "/x", "", &out, false), 200);
    EXPECT_EQ(out, "secret payload");
    EXPECT_EQ(withoutCa.Get("s", secure.Base() + "/x", "", &out, false), 0);
    // out still held the payload of the call before, so this also shows that a failed call clears
    // it.
    EXPECT_EQ(out, "");
    // Never from https down to http.
    EXPECT_EQ(withCa.Get("s", secure.Base() + "/down", "", &out, false), 0);
    // The plain server saw nothing, so the downgrade is refused before any request goes out rather
    // than after the answer.
    EXPECT_TRUE(plain.Requests().empty());
    // Up from http to https is fine.
    FakePoiService up([&](const FakeRequest&) { return Redirect(302, secure.Base() + "/x"); });
    ASSERT_TRUE(up.Start());
    EXPECT_EQ(withCa.Get("s", up.Base() + "/x", "", &out, false), 200);
    EXPECT_EQ(out, "secret payload");
}

TEST(SyncHttp, UrlsThatAreNotHttpFailWithoutTraffic)
{
    SyncHttp http;
    const char* urls[] = {"ftp://127.0.0.1/x", "file:///etc/hostname", "not a url", "", "gopher://127.0.0.1/"};
    for (const char* u : urls) {
        std::string out = "stale";
        EXPECT_EQ(http.Get("s", u, "", &out, false), 0) << u;
        EXPECT_EQ(out, "") << u;
    }
}

TEST(SyncHttp, MisbehavingBodiesFailAndKeepNothing)
{
    struct Case {
        const char* name;
        FakeResponse response;
        bool toFile;
        int result;
    };
    // Builds the responses that go wrong on the wire; the well-formed ones in the table come from
    // Text.
    auto mode = [](FakeResponse::Mode m, std::string body, int stallMs = 0) {
        FakeResponse r;
        r.body = std::move(body);
        r.mode = m;
        r.stallMs = stallMs;
        return r;
    };
    // 3000 bytes exceed the cap of 2000 set below. The stall cases use 1500 of them, so there only
    // the pause decides: 3500 ms against a limit of one second fails, 200 ms passes.
    const std::string big(3000, 'x');
    // Bodies with zero bytes are built with an explicit length, since a plain literal would end at
    // the first zero: "TARVIX", the zero and "SYNFILE" make 14. Such a byte fails a text but is
    // ordinary data in a file.
    const Case cases[] = {
        {"short body, text", mode(FakeResponse::Mode::ShortBody, "TARVIXSYNFILEpartial"), false, 0},
        {"short body, file", mode(FakeResponse::Mode::ShortBody, "BMpartial"), true, 0},
        {"broken chunk, text", mode(FakeResponse::Mode::BrokenChunk, "TARVIXSYNFILE"), false, 0},
        {"broken chunk, file", mode(FakeResponse::Mode::BrokenChunk, "BM123456"), true, 0},
        {"zero byte in a text", Text(std::string("TARVIX\0SYNFILE", 14)), false, 0},
        {"zero byte in a file is data", Text(std::string("BM\0\0\0", 5)), true, 200},
        {"text over the cap", Text(big), false, 0},
        {"file over the cap", Text(big), true, 0},
        {"text at the cap", Text(std::string(2000, 'y')), false, 200},
        {"stall longer than the stall time", mode(FakeResponse::Mode::StallThenBody, big.substr(0, 1500), 3500), false,
         0},
        {"a short pause is fine", mode(FakeResponse::Mode::StallThenBody, big.substr(0, 1500), 200), false, 200},
        {"connection closed without an answer", mode(FakeResponse::Mode::CloseWithoutAnswer, ""), false, 0},
        {"empty file body", Text(""), true, 200},
    };
    for (const Case& c : cases) {
        FakePoiService server([&](const FakeRequest&) { return c.response; });
        ASSERT_TRUE(server.Start());
        Scratch s;
        // The target exists beforehand, so a failed download must leave the old content and a good
        // one must replace it, even with an empty body.
        std::ofstream(s.dir / "icon.bmp") << "old icon";
        HttpLimits limits;
        limits.maxTextBytes = 2000;
        limits.maxFileBytes = 2000;
        limits.stallSeconds = 1;
        SyncHttp http(limits);
        std::string out = "stale";
        const std::string file = (s.dir / "icon.bmp").string();
        // The file name is passed in the text cases too. When an output string is given it
        // receives the body and the file stays untouched.
        const int status = http.Get("s", server.Base() + "/x", file, c.toFile ? nullptr : &out, false);
        EXPECT_EQ(status, c.result) << c.name;
        if (c.toFile) {
            EXPECT_EQ(s.Read("icon.bmp"), status == 200 ? c.response.body : "old icon") << c.name;
        } else {
            EXPECT_EQ(out, status == 200 ? c.response.body : "") << c.name;
            EXPECT_EQ(s.Read("icon.bmp"), "old icon") << c.name;
        }
        // No second file may remain beside the target, whether the download worked or not.
        EXPECT_EQ(s.Listing(), "icon.bmp ") << c.name;
    }
}

TEST(SyncHttp, EventsArePumpedAndAQuitEndsTheRequest)
{
    FakeResponse slow;
    slow.body = std::string(1500, 'z');
    slow.mode = FakeResponse::Mode::StallThenBody;
    slow.stallMs = 300;
    FakePoiService server([&](const FakeRequest&) { return slow; });
    ASSERT_TRUE(server.Start());
    SyncHttp http;
    int pumped = 0;
    http.SetEventPump([&] {
        ++pumped;
        return true;
    });
    std::string out;
    EXPECT_EQ(http.Get("s", server.Base() + "/x", "", &out, false), 200);
    EXPECT_EQ(out.size(), 1500u);
    // The server pauses for 300 ms, and the pump has to run more than once during that single
    // request.
    EXPECT_GT(pumped, 1);
    // A pump that returns false ends the request: the result is 0 and the text is cleared,
    // although the same request has just succeeded.
    http.SetEventPump([] { return false; });
    EXPECT_EQ(http.Get("s", server.Base() + "/x", "", &out, false), 0);
    EXPECT_EQ(out, "");
}

TEST(SyncHttp, LogLinesCarryNoQuery)
{
    FakePoiService server([](const FakeRequest&) { return Text("ok"); });
    ASSERT_TRUE(server.Start());
    LogCapture log;
    SyncHttp http;
    std::string out;
    EXPECT_EQ(http.Get("s", server.Base() + "/reqprov.php?prov=h&id=0123456789abcdef0123456789abcdef", "", &out, false),
              200);
    // Without a line in the log the loop below would pass without checking anything.
    ASSERT_FALSE(log.lines.empty());
    for (const std::string& l : log.lines)
        EXPECT_EQ(l.find("0123456789abcdef"), std::string::npos) << l;
    // The logged address is cut before the question mark and followed by the status.
    EXPECT_TRUE(log.Contains("HTTP GET " + server.Base() + "/reqprov.php: 200"));
}

TEST(SyncHttp, PercentEncoding)
{
    // Encode works byte by byte: the single byte F6 becomes %F6 without any UTF-8 conversion. A
    // slash is escaped as well, so it suits one query value and not a whole address, and a space
    // becomes %20, not a plus sign.
    const std::pair<std::string, std::string> cases[] = {
        {"abc-XYZ_0.9~", "abc-XYZ_0.9~"},
        {"a b&c=d", "a%20b%26c%3Dd"},
        {"bmp\\Blitzer.bmp", "bmp%5CBlitzer.bmp"},
        {"K\xF6ln", "K%F6ln"},
        {"#?/+", "%23%3F%2F%2B"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(SyncHttp::Encode(in), out) << in;
}

} // namespace
