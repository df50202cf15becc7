#pragma once
// A web server on 127.0.0.1 for the client tests, started and stopped by the test itself. It
// answers from a handler the test gives, records every request, and misbehaves on request:
// short bodies, broken chunked frames, stalls, https with a certificate of its own authority.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct FakeRequest {
    std::string target;  // path and query as sent
    std::string headers; // the header lines, as sent
    bool HasHeader(const std::string& line) const;
};

struct FakeResponse {
    enum class Mode { Normal, ShortBody, BrokenChunk, StallThenBody, CloseWithoutAnswer };
    int status = 200;
    std::string extraHeaders; // lines ending with CR LF
    std::string body;
    Mode mode = Mode::Normal;
    int stallMs = 0;
};

// A certificate authority and a server certificate for 127.0.0.1, made when the test starts.
struct TestCertificates {
    std::string caFile;   // PEM of the authority
    std::string certFile; // PEM of the server certificate
    std::string keyFile;  // PEM of the server key
    bool Make(const std::string& folder);
};

class FakePoiService {
public:
    using Handler = std::function<FakeResponse(const FakeRequest&)>;

    explicit FakePoiService(Handler handler);
    ~FakePoiService();

    // Listens on 127.0.0.1 (an unused port); with certificates it speaks https.
    bool Start(const TestCertificates* tls = nullptr);
    void Stop();

    int Port() const { return m_port; }
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
    std::string Base() const;
    std::vector<FakeRequest> Requests() const;
    void ClearRequests();

private:
    void Serve();
    void Answer(int fd);

    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    void* m_tls = nullptr; // SSL_CTX
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<FakeRequest> m_requests;
};
