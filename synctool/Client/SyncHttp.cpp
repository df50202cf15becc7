/*
 * Performs the HTTP GET requests of the sync tool with libcurl, into a string or a file. Get
 * drives a request: it checks the scheme, lets Fetch run one transfer and follows at most one
 * redirect itself. While curl runs, the callbacks share a Transfer with Fetch: OnHeader collects
 * the headers, OnBody stores the body within the limits, and OnProgress watches for stalls and
 * pumps events. The result is the HTTP status, or 0 when no usable answer came. A target file is
 * committed only after a complete 200 answer.
 */
#include "synctool/Client/SyncHttp.h"

#include <cctype>
#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <memory>
#include <strings.h>

#include "VyCommon/XLogger.h"
#include "Platform/LocalFiles.h"

namespace {

const char kAccept[] = "Accept: audio/x-aiff, audio/basic, audio/midi, audio/mpeg, audio/wav, image/jpeg, image/gif, "
                       "image/jpg, image/png, image/mng, image/bmp, text/plain, text/html, text/htm";
const char kUserAgent[] = "CSyncClass/1.0";

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

void EnsureCurl()
{
    // A function-local static, so libcurl is set up once, at the first request, and cleaned up at
    // program exit.
    static CurlGlobal global;
}

// "http" or "https" for an absolute URL of one of those schemes, else "".
std::string SchemeOf(const std::string& url)
{
    EnsureCurl();
    std::unique_ptr<CURLU, void (*)(CURLU*)> u(curl_url(), &curl_url_cleanup);
    // The URL is parsed without a default scheme, so a relative address or one without a scheme
    // fails here and gives "".
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return {};
    char* scheme = nullptr;
    if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return {};
    std::string s = scheme;
    curl_free(scheme);
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return (s == "http" || s == "https") ? s : std::string();
}

} // namespace

// The state of one Get, handed to the callbacks as their user pointer. Fetch resets the headers,
// skipped and the stall clock, but not bytes or failed. That suffices because a second Fetch
// follows only a redirect, whose body OnBody neither stores nor counts.
struct SyncHttp::Transfer {
    SyncHttp* self = nullptr;
    CURL* handle = nullptr;
    std::string* out = nullptr;
    LocalFiles::AtomicFile* file = nullptr;
    size_t bytes = 0;
    bool failed = false;  // ended by us: cap, zero byte, file, quit request
    bool skipped = false; // a status other than 200: the body is not read
    std::string headers;
    // When body bytes last arrived; a request that receives nothing for the stall time fails.
    std::chrono::steady_clock::time_point lastActivity;
    curl_off_t lastReceived = -1;
};

namespace {

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<SyncHttp::Transfer*>(user);
    t->headers.append(data, size * count);
    // Returning fewer bytes than were given makes curl end the transfer with a write error. As
    // skipped is not set, Fetch then returns 0.
    if (t->headers.size() > 64 * 1024)
        return 0; // no sane response has headers this long
    return size * count;
}

} // namespace

// The callbacks need the private Transfer type; they live in the class's translation unit.
static size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<SyncHttp::Transfer*>(user);
    const size_t n = size * count;
    long code = 0;
    curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &code);
    // Refusing the body of an error page or redirect saves the download and keeps it out of the
    // string or file. The skipped flag lets Fetch tell this from a real write error.
    if (code != 200) {
        t->skipped = true;
        return 0;
    }
    const HttpLimits& limits = t->self->Limits();
    if (t->out) {
        // Text answers must not contain a zero byte. The size is tested before appending, so the
        // string never grows past maxTextBytes.
        if (std::memchr(data, 0, n) || t->bytes + n > limits.maxTextBytes) {
            t->failed = true;
            return 0;
        }
        t->out->append(data, n);
    } else {
        // The file is opened only when the first accepted body bytes arrive, so a refused answer
        // creates none.
        if (t->bytes + n > limits.maxFileBytes || (!t->file->IsOpen() && !t->file->Open()) ||
            !t->file->Write(data, n)) {
            t->failed = true;
            return 0;
        }
    }
    t->bytes += n;
    return n;
}

static int OnProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t)
{
    auto* t = static_cast<SyncHttp::Transfer*>(user);
    const auto now = std::chrono::steady_clock::now();
    // Since lastReceived starts at -1, the first call always starts the clock. After that only a
    // changed byte count restarts it, so waiting for an answer with the count still at 0 counts as
    // a stall too.
    if (received != t->lastReceived) {
        t->lastReceived = received;
        t->lastActivity = now;
    } else if (now - t->lastActivity > std::chrono::seconds(t->self->Limits().stallSeconds)) {
        t->failed = true; // stalled
        return 1;
    }
    // A false result from the pump cancels the transfer; returning nonzero makes curl stop.
    // Without a pump the request just goes on.
    if (t->self->PumpEvents())
        return 0;
    t->failed = true;
    return 1;
}

bool SyncHttp::PumpEvents()
{
    return !m_pump || m_pump();
}

int SyncHttp::Fetch(const std::string& url, bool userAgent, bool reload, Transfer& t, std::string& location)
{
    location.clear();
    CURL* h = curl_easy_init();
    if (!h)
        return 0;
    t.handle = h;
    t.headers.clear();
    t.skipped = false;
    t.lastActivity = std::chrono::steady_clock::now();
    t.lastReceived = -1;
    curl_slist* headers = curl_slist_append(nullptr, kAccept);
    if (reload) {
        headers = curl_slist_append(headers, "Cache-Control: no-cache");
        headers = curl_slist_append(headers, "Pragma: no-cache");
    }
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Curl must not follow redirects by itself, because Get first checks the target's scheme.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_limits.connectTimeoutMs));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_limits.stallSeconds));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_limits.caFile.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, m_limits.caFile.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    if (userAgent)
        curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    const CURLcode rc = curl_easy_perform(h);
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_cleanup(h);
    curl_slist_free_all(headers);
    t.handle = nullptr;
    // A write error is accepted only when OnBody skipped the body on purpose; the status is still
    // valid then, and Get needs it for redirects. Every other curl error, and every stop by the
    // callbacks, gives 0.
    if (t.failed || (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && t.skipped)))
        return 0;
    if (code == 301 || code == 302 || code == 303) {
        // The Location header of the response, without its line end.
        size_t pos = 0;
        while (pos < t.headers.size()) {
            size_t end = t.headers.find('\n', pos);
            if (end == std::string::npos)
                end = t.headers.size();
            std::string line = t.headers.substr(pos, end - pos);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // The prefix is 10 characters long and compared without regard to case. A line with
            // nothing after it is ignored, so location stays empty and Get fails the request.
            if (line.size() > 10 && strncasecmp(line.c_str(), "Location: ", 10) == 0) {
                location = line.substr(10);
                break;
            }
            pos = end + 1;
        }
    }
    return static_cast<int>(code);
}

int SyncHttp::Get(const std::string& sessionName, const std::string& url, const std::string& filePath, std::string* out,
                  bool reload)
{
    (void)sessionName; // every request has its own handle; the name is the program's
    if (out)
        out->clear();
    LocalFiles::AtomicFile file(filePath);
    Transfer t;
    t.self = this;
    t.out = out;
    t.file = &file;
    int status = 0;
    const std::string scheme = SchemeOf(url);
    if (!scheme.empty()) {
        std::string location;
        status = Fetch(url, true, reload, t, location);
        if (status == 301 || status == 302 || status == 303) {
            const std::string target = location.empty() ? std::string() : SchemeOf(location);
            // A redirect from https to http is refused, as the rest would travel unencrypted; http
            // to https is allowed. The second request goes out without the user agent, and if it
            // is answered by another redirect, that status is returned unfollowed.
            if (target.empty() || (scheme == "https" && target == "http")) {
                status = 0;
            } else {
                std::string again;
                status = Fetch(location, false, reload, t, again);
            }
        }
    }
    if (status == 200 && !out) {
        // An empty body still makes an (empty) file.
        if ((!file.IsOpen() && !file.Open()) || !file.Commit())
            status = 0;
    }
    // Text received before a failure is dropped as well, so a caller never sees half an answer.
    if (status != 200) {
        file.Discard();
        if (out)
            out->clear();
    }
    XLogger::Instance()->Log(XLOG_DETAIL, "HTTP GET %s: %d", Redacted(url).c_str(), status);
    return status;
}

std::string SyncHttp::Redacted(const std::string& url)
{
    // Query and fragment are cut off because account parameters travel in the query and must not
    // reach the log: "list.php4?table=a" becomes "list.php4".
    const size_t cut = url.find_first_of("?#");
    return cut == std::string::npos ? url : url.substr(0, cut);
}

std::string SyncHttp::Encode(const std::string& value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Works on bytes, not characters, so the result depends on the encoding passed in: the byte
    // 0xE4 becomes "%E4", while the same letter in UTF-8 becomes "%C3%A4". A space becomes "%20",
    // not "+".
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
