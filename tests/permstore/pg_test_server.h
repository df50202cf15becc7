// A throw-away PostgreSQL server for the tests: a fresh data folder in a temporary folder, a Unix
// socket in that folder and a loopback port, run as an unprivileged user (nobody when the tests
// run as root). Started on first use, stopped at the end of the test program.
#pragma once

#include <string>

class PgTestServer {
public:
    // The running server, started on the first call; null (with the reason in *why) when it
    // cannot be started here.
    static PgTestServer* Get(std::string* why);
    static void StopIfRunning();

    // Creates a fresh database and returns its name.
    std::string CreateDatabase();
    // Store configuration file text for a database: through the socket, or host:port on 127.0.0.1.
    std::string ConfigForSocket(const std::string& database) const;
    std::string ConfigForLoopback(const std::string& database) const;

    const std::string& SocketDir() const { return m_socketDir; }
    int Port() const { return m_port; }
    static const char* User() { return "pst"; }
    // Password of the user over the loopback port (a fixed test value; the socket needs none).
    static const char* Password() { return "pst-test-pw-3141"; }

private:
    bool Start(std::string* why);
    void Stop();

    std::string m_bin; // the server programs (pg_config --bindir)
    std::string m_root;
    std::string m_dataDir;
    std::string m_socketDir;
    int m_port = 0;
    int m_databases = 0;
    bool m_running = false;
};
