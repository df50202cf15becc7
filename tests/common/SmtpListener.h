/*
 * Plays the server side of one SMTP session on a background thread, with canned replies and no
 * mail delivery. The constructor starts listening and launches Serve(), which accepts a single
 * client and fills `commands` and `data` until QUIT, a closed connection or a receive timeout. No
 * lock guards those two members, so read them after Wait() has joined the thread.
 */
#pragma once
// A one-connection SMTP listener on 127.0.0.1 that records what the client says. Header-only;
// include it as "tests/common/SmtpListener.h". Port() is 0 when the listener could not start.

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class TinySmtpServer {
public:
    explicit TinySmtpServer(bool rejectRecipient = false, bool offerAuth = false)
        : m_rejectRecipient(rejectRecipient), m_offerAuth(offerAuth)
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, which getsockname() reads back below.
        addr.sin_port = 0;
        const int one = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_listen, 1) != 0)
            return;
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~TinySmtpServer()
    {
        // Wakes a thread still blocked in accept() when no client ever came; otherwise the join
        // below would hang.
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        if (m_thread.joinable())
            m_thread.join();
    }
    int Port() const { return m_port; }
    // Blocks until the session ends, so call it once the client has connected and finished.
    void Wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    std::vector<std::string> commands; // command lines, in order
    std::string data;                  // the message as sent after DATA

private:
    void Serve()
    {
        const int c = accept(m_listen, nullptr, nullptr);
        if (c < 0)
            return;
        // Limits each recv() to 10 seconds, so a silent client ends the session instead of
        // blocking the join.
        timeval tv{10, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        Send(c, "220 tiny ESMTP\r\n");
        std::string buffer;
        bool inData = false;
        bool awaitingCredentials = false;
        for (;;) {
            char chunk[4096];
            const ssize_t n = recv(c, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            buffer.append(chunk, static_cast<size_t>(n));
            bool quit = false;
            // One recv() may bring several lines or part of one, so this loop handles all complete
            // pieces and leaves the rest in the buffer.
            for (;;) {
                if (inData) {
                    const size_t end = buffer.find("\r\n.\r\n");
                    if (end == std::string::npos)
                        break;
                    // Keeps the line break before the final dot: for "Hi\r\n.\r\n" end is 2, data
                    // becomes "Hi\r\n" and all 7 bytes leave the buffer. Doubled leading dots stay
                    // as sent.
                    data = buffer.substr(0, end + 2);
                    buffer.erase(0, end + 5);
                    inData = false;
                    Send(c, "250 queued\r\n");
                    continue;
                }
                const size_t eol = buffer.find("\r\n");
                if (eol == std::string::npos)
                    break;
                const std::string line = buffer.substr(0, eol);
                buffer.erase(0, eol + 2);
                commands.push_back(line);
                const std::string verb = line.substr(0, 4);
                // The line after a bare AUTH PLAIN is accepted whatever it holds, and is recorded
                // in `commands` too.
                if (awaitingCredentials) {
                    awaitingCredentials = false;
                    Send(c, "235 ok\r\n");
                } else if (verb == "EHLO")
                    Send(c, m_offerAuth ? "250-tiny\r\n250 AUTH PLAIN\r\n" : "250 tiny\r\n");
                else if (verb == "HELO")
                    Send(c, "250 tiny\r\n");
                else if (verb == "AUTH" && line == "AUTH PLAIN") {
                    Send(c, "334 \r\n");
                    awaitingCredentials = true;
                } else if (verb == "AUTH")
                    Send(c, "235 ok\r\n");
                else if (verb == "MAIL")
                    Send(c, "250 ok\r\n");
                else if (verb == "RCPT")
                    Send(c, m_rejectRecipient ? "550 no such user\r\n" : "250 ok\r\n");
                else if (verb == "DATA") {
                    Send(c, "354 go ahead\r\n");
                    inData = true;
                } else if (verb == "QUIT") {
                    Send(c, "221 bye\r\n");
                    // The break leaves only the inner loop; the flag ends the outer one.
                    quit = true;
                    break;
                } else
                    Send(c, "250 ok\r\n");
            }
            if (quit)
                break;
        }
        close(c);
    }
    // MSG_NOSIGNAL keeps a client that hung up early from killing the test process with SIGPIPE.
    static void Send(int c, const char* text) { (void)send(c, text, strlen(text), MSG_NOSIGNAL); }

    int m_listen = -1;
    int m_port = 0;
    bool m_rejectRecipient;
    bool m_offerAuth;
    std::thread m_thread;
};
