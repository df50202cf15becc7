// HTTP GET for the POI service client, over libcurl.
//
// One handle per request; redirects are not followed by libcurl: one 301, 302 or 303 is followed
// here, only to an absolute http or https URL and never from https down to http. https is
// verified (peer and host; the CA file of the settings, else the system's). A request fails
// (status 0, nothing kept: the text emptied, no file left) on a transport error, a connect that
// takes longer than 8000 ms, a body larger than its cap, a body that stalls longer than the stall
// time, a short or broken body, and a zero byte in a text body. Events are pumped from the
// transfer callbacks so the window stays live; a pump that reports a quit request ends the
// request as failed.
//
// URLs carry the password digest in their query: they are never logged with their query.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct HttpLimits {
    size_t maxTextBytes = 16u << 20;
    size_t maxFileBytes = 4u << 20;
    uint32_t stallSeconds = 30;
    uint32_t connectTimeoutMs = 8000;
    std::string caFile; // empty: the system's authorities
};

class SyncHttp {
public:
    // Pumps pending events; false when a quit request was seen.
    using EventPump = std::function<bool()>;

    explicit SyncHttp(HttpLimits limits = {}) : m_limits(std::move(limits)) {}

    void SetEventPump(EventPump pump) { m_pump = std::move(pump); }
    const HttpLimits& Limits() const { return m_limits; }
    void SetLimits(HttpLimits limits) { m_limits = std::move(limits); }

    // GET url. With out the body becomes the text; without it the body is written to filePath
    // (replaced only when complete). reload asks every cache on the way for a fresh copy.
    // Returns the HTTP status (the body is read only for 200), 0 for a failure.
    int Get(const std::string& sessionName, const std::string& url, const std::string& filePath, std::string* out,
            bool reload);

    // Runs the event pump; false when it reported a quit request.
    bool PumpEvents();
    struct Transfer;

    // The URL without its query and fragment, for log lines.
    static std::string Redacted(const std::string& url);
    // Percent-encodes every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~).
    static std::string Encode(const std::string& value);

private:
    int Fetch(const std::string& url, bool userAgent, bool reload, Transfer& t, std::string& location);

    HttpLimits m_limits;
    EventPump m_pump;
};
