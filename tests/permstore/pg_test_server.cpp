#include "pg_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// The folder of the server programs, as the installed pg_config reports it ("" when none).
std::string ServerBinFolder()
{
    std::string folder;
    if (FILE* p = popen("pg_config --bindir 2>/dev/null", "r")) {
        char buf[4096];
        while (fgets(buf, sizeof buf, p) != nullptr)
            folder += buf;
        pclose(p);
    }
    while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r' || folder.back() == ' '))
        folder.pop_back();
    return folder;
}
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

PgTestServer* g_server = nullptr;
bool g_tried = false;
std::string g_why;

// Runs a program (as nobody when we are root), its output going to logFile. Returns its exit code.
int RunAsServerUser(const std::vector<std::string>& args, const std::string& logFile, const std::string& home)
{
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0)
                _exit(126);
        }
        int fd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        setenv("HOME", home.c_str(), 1);
        for (const char* v : {"PGDATA", "PGHOST", "PGPORT", "PGUSER", "PGDATABASE", "PGPASSWORD"})
            unsetenv(v);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int FreeLoopbackPort()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(s);
    return port;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class PgEnvironment : public ::testing::Environment {
public:
    void TearDown() override { PgTestServer::StopIfRunning(); }
};

[[maybe_unused]] ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new PgEnvironment);

} // namespace

PgTestServer* PgTestServer::Get(std::string* why)
{
    if (!g_tried) {
        g_tried = true;
        auto* server = new PgTestServer;
        if (server->Start(&g_why)) {
            g_server = server;
        } else {
            server->Stop();
            delete server;
        }
    }
    if (!g_server && why)
        *why = g_why;
    return g_server;
}

void PgTestServer::StopIfRunning()
{
    if (g_server) {
        g_server->Stop();
        delete g_server;
        g_server = nullptr;
    }
}

bool PgTestServer::Start(std::string* why)
{
    m_bin = ServerBinFolder();
    const std::string& bin = m_bin;
    if (bin.empty()) {
        *why = "pg_config not found (package libpq-dev)";
        return false;
    }
    std::string initdb = bin + "/initdb";
    if (access(initdb.c_str(), X_OK) != 0) {
        *why = "PostgreSQL server binaries not installed (" + initdb + ")";
        return false;
    }
    char templ[] = "/tmp/pst-pg-XXXXXX";
    if (!mkdtemp(templ)) {
        *why = "cannot make a temporary folder";
        return false;
    }
    m_root = templ;
    m_dataDir = m_root + "/data";
    m_socketDir = m_root + "/sock";
    chmod(m_root.c_str(), 0755);
    mkdir(m_dataDir.c_str(), 0700);
    mkdir(m_socketDir.c_str(), 0755);
    if (geteuid() == 0) {
        if (chown(m_dataDir.c_str(), kNobody, kNogroup) != 0 || chown(m_socketDir.c_str(), kNobody, kNogroup) != 0 ||
            chown(m_root.c_str(), kNobody, kNogroup) != 0) {
            *why = "cannot hand the temporary folder to the unprivileged user";
            return false;
        }
    }
    std::string log = m_root + "/server.log";
    if (RunAsServerUser({initdb, "-D", m_dataDir, "-U", User(), "--auth-local=trust", "--auth-host=scram-sha-256", "-E",
                         "UTF8", "--locale=C", "--no-sync"},
                        log, m_root) != 0) {
        *why = "initdb failed: " + ReadFile(log);
        return false;
    }
    for (int attempt = 0; attempt < 3 && !m_running; ++attempt) {
        m_port = FreeLoopbackPort();
        std::string options = "-k " + m_socketDir + " -p " + std::to_string(m_port) +
                              " -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=60";
        if (RunAsServerUser({bin + "/pg_ctl", "-D", m_dataDir, "-l", log, "-w", "-t", "60", "-o", options, "start"},
                            log, m_root) == 0)
            m_running = true;
    }
    if (!m_running) {
        *why = "the server did not start: " + ReadFile(log);
        return false;
    }
    // Connections over the loopback port need the password; the socket trusts the local user.
    std::string conninfo =
        "host=" + m_socketDir + " port=" + std::to_string(m_port) + " user=" + User() + " dbname=postgres";
    PGconn* conn = PQconnectdb(conninfo.c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        PGresult* res = PQexec(conn, (std::string("ALTER ROLE ") + User() + " PASSWORD '" + Password() + "'").c_str());
        ok = PQresultStatus(res) == PGRES_COMMAND_OK;
        PQclear(res);
    }
    PQfinish(conn);
    if (!ok)
        *why = "cannot set the test password";
    return ok;
}

void PgTestServer::Stop()
{
    if (m_running) {
        RunAsServerUser({m_bin + "/pg_ctl", "-D", m_dataDir, "-m", "fast", "-w", "stop"}, m_root + "/server.log",
                        m_root);
        m_running = false;
    }
    if (!m_root.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
}

std::string PgTestServer::CreateDatabase()
{
    std::string name = "pst_" + std::to_string(getpid()) + "_" + std::to_string(++m_databases);
    std::string conninfo =
        "host=" + m_socketDir + " port=" + std::to_string(m_port) + " user=" + User() + " dbname=postgres";
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn) == CONNECTION_OK) {
        // The name is made of digits only; CREATE DATABASE takes no parameters.
        PGresult* res = PQexec(conn, ("CREATE DATABASE " + name).c_str());
        PQclear(res);
    }
    PQfinish(conn);
    return name;
}

std::string PgTestServer::ConfigForSocket(const std::string& database) const
{
    return "1\n0:postgresql:///" + database + "?host=" + m_socketDir + "&port=" + std::to_string(m_port) +
           "&user=" + User() + "\n";
}

std::string PgTestServer::ConfigForLoopback(const std::string& database) const
{
    return "1\n0:127.0.0.1:" + std::to_string(m_port) + "/" + database + "\n";
}
