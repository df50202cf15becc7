/*
 * Runs a small HTTP/1.1 server on one background thread and makes the certificates it needs for
 * https. Start opens the socket and launches Serve, which accepts one connection at a time and
 * passes it to Answer; Answer reads the request, records it, asks the handler and sends the reply
 * in the way its mode demands. m_stop ends the loop and cuts a stall short, while m_mutex guards
 * the request list shared with the test's thread. TestCertificates::Make has to run before Start
 * is given its result, because Start loads the PEM files from the paths it fills in.
 */
#include "FakePoiService.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Matches a whole line exactly, case included, so part of a value does not count. The first header
// has no CR LF before it, hence the second comparison at the very start.
bool FakeRequest::HasHeader(const std::string& line) const
{
    return headers.find("\r\n" + line + "\r\n") != std::string::npos ||
           headers.compare(0, line.size() + 2, line + "\r\n") == 0;
}

namespace {

// Writes the certificate if there is one, otherwise the key, which is stored without a passphrase.
bool WritePem(const std::string& path, X509* cert, EVP_PKEY* key)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    const int ok = cert ? PEM_write_X509(f, cert) : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    return ok == 1;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // "hash" is worked out from the subject's key and "keyid" from the issuer's certificate, so
    // both must be in the context.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

// Without an issuer the certificate names itself as issuer and is signed with its own key, which
// is how the authority is made.
X509* MakeCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey, long serial, bool ca)
{
    X509* cert = X509_new();
    // The version field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Valid from an hour ago until a day ahead, so a small clock difference does no harm.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : cert;
    if (ca) {
        AddExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        // The server certificate's authority key identifier is taken from this one, so the
        // authority must be complete first.
        AddExtension(cert, signer, NID_subject_key_identifier, "hash");
    } else {
        AddExtension(cert, signer, NID_basic_constraints, "CA:FALSE");
        // Clients connect by address and check it against this entry, not as a DNS name.
        AddExtension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1");
        AddExtension(cert, signer, NID_ext_key_usage, "serverAuth");
        AddExtension(cert, signer, NID_authority_key_identifier, "keyid:always");
    }
    // Signing comes last because the signature covers all fields and extensions set above.
    X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

} // namespace

bool TestCertificates::Make(const std::string& folder)
{
    EVP_PKEY* caKey = EVP_EC_gen("P-256");
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!caKey || !key)
        return false;
    X509* ca = MakeCert(caKey, "Sync Test Authority", nullptr, nullptr, 1, true);
    X509* cert = MakeCert(key, "127.0.0.1", ca, caKey, 2, false);
    caFile = folder + "/ca.pem";
    certFile = folder + "/server.pem";
    keyFile = folder + "/server.key";
    const bool ok =
        WritePem(caFile, ca, nullptr) && WritePem(certFile, cert, nullptr) && WritePem(keyFile, nullptr, key);
    X509_free(cert);
    X509_free(ca);
    EVP_PKEY_free(key);
    EVP_PKEY_free(caKey);
    return ok;
}

FakePoiService::FakePoiService(Handler handler) : m_handler(std::move(handler)) {}

FakePoiService::~FakePoiService()
{
    Stop();
}

bool FakePoiService::Start(const TestCertificates* tls)
{
    signal(SIGPIPE, SIG_IGN); // a client that hangs up early must not end the test
    if (tls) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        if (!ctx || SSL_CTX_use_certificate_file(ctx, tls->certFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx, tls->keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
            SSL_CTX_free(ctx);
            return false;
        }
        m_tls = ctx;
    }
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    // Port 0 lets the system pick a free port; getsockname then reads back which one it was.
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_listen, 16) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(m_listen);
        m_listen = -1;
        return false;
    }
    m_port = ntohs(addr.sin_port);
    // Started last, since the thread reads m_listen and m_tls without a lock.
    m_thread = std::thread([this] { Serve(); });
    return true;
}

// The thread is joined before the socket and the TLS context go, as it uses both. A second call
// finds nothing left to do, so the destructor may follow an explicit Stop.
void FakePoiService::Stop()
{
    if (m_thread.joinable()) {
        m_stop = true;
        m_wake.notify_all();
        m_thread.join();
    }
    if (m_listen >= 0)
        close(m_listen);
    m_listen = -1;
    SSL_CTX_free(static_cast<SSL_CTX*>(m_tls));
    m_tls = nullptr;
}

std::string FakePoiService::Base() const
{
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

std::vector<FakeRequest> FakePoiService::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void FakePoiService::ClearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

void FakePoiService::Serve()
{
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        // Waking every 50 ms lets the loop notice m_stop even when no client connects.
        if (poll(&p, 1, 50) <= 0)
            continue;
        const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        Answer(fd);
        close(fd);
    }
}

void FakePoiService::Answer(int fd)
{
    SSL* ssl = nullptr;
    if (m_tls) {
        ssl = SSL_new(static_cast<SSL_CTX*>(m_tls));
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
            SSL_free(ssl);
            return; // the client refused our certificate
        }
    }
    auto send = [&](const std::string& s) {
        if (ssl)
            SSL_write(ssl, s.data(), static_cast<int>(s.size()));
        else
            (void)!::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
    };
    std::string in;
    char buf[4096];
    // Reads up to the blank line that ends the headers, or about 64 KiB; a request body is not
    // waited for. A plain connection is given up after two silent seconds.
    while (in.find("\r\n\r\n") == std::string::npos && in.size() < 65536) {
        pollfd p{fd, POLLIN, 0};
        if (!ssl && poll(&p, 1, 2000) <= 0)
            break;
        const int n = ssl ? SSL_read(ssl, buf, sizeof buf) : static_cast<int>(read(fd, buf, sizeof buf));
        if (n <= 0)
            break;
        in.append(buf, static_cast<size_t>(n));
    }
    FakeRequest req;
    const size_t lineEnd = in.find("\r\n");
    const std::string first = in.substr(0, lineEnd);
    // The target lies between the first and last space: "GET /a?b=1 HTTP/1.1" has them at 3 and
    // 10, giving the 6 characters "/a?b=1". With fewer than two spaces it stays empty.
    const size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    if (sp1 != std::string::npos && sp2 > sp1)
        req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    if (lineEnd != std::string::npos)
        req.headers = in.substr(lineEnd + 2);
    {
        // Recorded before the reply goes out, so a client that has its answer will find its
        // request in Requests(). The lock is released before the handler runs, which may therefore
        // call Requests() itself.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(req);
    }
    const FakeResponse r = m_handler(req);
    auto stall = [&](int ms) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
    };
    const std::string statusLine =
        "HTTP/1.1 " + std::to_string(r.status) + " X\r\nConnection: close\r\n" + r.extraHeaders;
    switch (r.mode) {
    case FakeResponse::Mode::Normal:
        send(statusLine + "Content-Length: " + std::to_string(r.body.size()) + "\r\n\r\n" + r.body);
        break;
    case FakeResponse::Mode::ShortBody:
        // Promises 100 bytes more than it sends: a 20 byte body is announced as 120, then the
        // connection closes.
        send(statusLine + "Content-Length: " + std::to_string(r.body.size() + 100) + "\r\n\r\n" + r.body);
        break;
    case FakeResponse::Mode::BrokenChunk:
        // The first chunk is well formed if the body has at least 5 bytes; "zz" is then no
        // hexadecimal chunk size.
        send(statusLine + "Transfer-Encoding: chunked\r\n\r\n5\r\n" + r.body.substr(0, 5) + "\r\nzz\r\nbroken\r\n");
        break;
    case FakeResponse::Mode::StallThenBody:
        send(statusLine + "Content-Length: " + std::to_string(r.body.size()) + "\r\n\r\n" + r.body.substr(0, 10));
        stall(r.stallMs);
        // Skipped when Stop ended the stall. The min keeps substr in range for bodies under 10
        // bytes, which were already sent whole.
        if (!m_stop)
            send(r.body.substr(std::min<size_t>(10, r.body.size())));
        break;
    // The request has still been recorded and the handler called; only the reply is missing.
    case FakeResponse::Mode::CloseWithoutAnswer:
        break;
    }
    if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
}
