// Reading of the store configuration file and the choice of the back end.
#include "DatabaseInterface/PermStorImpl/Db2Objects/Db2Store.h"

#include "Platform/SettingsStore.h"

#include <libpq-fe.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace {

// Db2OpenStore alone reads this key, for User and Password; the parser does not consult it, so a
// file is accepted or refused by its own text.
const char* const kPgSettingsKey = "Software\\Tolvane\\QVFCreator\\PermanentDB";

std::string Trim(const std::string& s)
{
    // The casts are needed because isspace is undefined for a negative char, which a UTF-8 byte
    // can be. In a blank string b runs up to e, so the second loop stops at once and the result is
    // empty.
    size_t b = 0;
    size_t e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

bool AllDigits(const std::string& s)
{
    // Without this test the loop would accept an empty text: ":address" would pass as a server
    // number and "dbhost:" as a port.
    if (s.empty())
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

// libpq's reason why it cannot read an address, without what it quotes of the address (the
// whole address, or a part such as the password): "..." in their place.
std::string WithoutQuotes(const char* text)
{
    std::string out;
    // Flips at each quote mark, so 'invalid integer value "x" for connection option "port"'
    // becomes 'invalid integer value "..." for connection option "..."'. A quote left open drops
    // the rest of the text.
    bool quoted = false;
    for (const char* c = text; *c; ++c) {
        if (*c == '"') {
            if (!quoted)
                out += "\"...\"";
            quoted = !quoted;
        } else if (!quoted) {
            out += *c;
        }
    }
    return Trim(out);
}

// A connection string of libpq (URI or keywords): refused when it carries a password.
bool CheckPgConnInfo(const std::string& conninfo, int lineNo, std::string* error)
{
    char* parseError = nullptr;
    // This only splits the text into options; no connection is made.
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &parseError);
    if (!options) {
        *error = "line " + std::to_string(lineNo) + ": unreadable server address" +
                 (parseError ? std::string(": ") + WithoutQuotes(parseError) : std::string());
        PQfreemem(parseError);
        return false;
    }
    bool ok = true;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (std::string(o->keyword) == "password" && o->val && *o->val) {
            *error = "line " + std::to_string(lineNo) +
                     ": the server address holds a password; give it by PGPASSWORD, PGPASSFILE or the settings";
            // No return here, as the options must still reach PQconninfoFree.
            ok = false;
        }
    }
    PQconninfoFree(options);
    return ok;
}

} // namespace

// The address may be used only after a true result: a later bad line, such as a second one for
// server 0, fails when the first has already filled it. An empty baseFolder leaves a relative
// SQLite path as written.
bool Db2ParseStoreConfigText(const std::string& text, const std::string& baseFolder, Db2StoreAddress* address,
                             std::string* error)
{
    *address = Db2StoreAddress();
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    long servers = -1;
    while (std::getline(in, line)) {
        ++lineNo;
        // Trimming also removes the carriage return of a CRLF file, which getline leaves at the
        // end of the line.
        line = Trim(line);
        if (line.empty())
            continue;
        if (servers < 0) {
            // The order of the tests matters: stol runs only on one to six digits, so it can
            // neither throw nor overflow. A count of 0 is refused, and any accepted count ends the
            // -1 state that marks the count as still to come.
            if (!AllDigits(line) || line.size() > 6 || (servers = std::stol(line)) < 1) {
                *error = "line " + std::to_string(lineNo) + ": expected the number of servers (1 or more)";
                return false;
            }
            continue;
        }
        // The first colon ends the server number; later ones belong to the address.
        // "0:dbhost:5432/borderdb" gives "0" and "dbhost:5432/borderdb".
        size_t colon = line.find(':');
        if (colon == std::string::npos || !AllDigits(Trim(line.substr(0, colon)))) {
            *error = "line " + std::to_string(lineNo) + ": expected <server number>:<address>";
            return false;
        }
        // Compared as text, so a number of any length is fine and "00" is server 0 too. The
        // address of another server is not examined.
        if (Trim(line.substr(0, colon)).find_first_not_of('0') != std::string::npos)
            continue; // only server 0 holds the store
        // The back end doubles as the mark that server 0 was seen, so each branch below must set
        // it.
        if (address->m_backEnd != Db2StoreAddress::BackEnd::None) {
            *error = "line " + std::to_string(lineNo) + ": server 0 is named twice";
            return false;
        }
        std::string where = Trim(line.substr(colon + 1));
        if (StartsWith(where, "sqlite:")) {
            std::string path = Trim(where.substr(7));
            if (path.empty()) {
                *error = "line " + std::to_string(lineNo) + ": the SQLite store needs a file name";
                return false;
            }
            if (path[0] != '/' && !baseFolder.empty())
                path = baseFolder + "/" + path;
            address->m_backEnd = Db2StoreAddress::BackEnd::Sqlite;
            address->m_sqlitePath = path;
        } else if (StartsWith(where, "postgresql://") || StartsWith(where, "postgres://")) {
            if (!CheckPgConnInfo(where, lineNo, error))
                return false;
            address->m_backEnd = Db2StoreAddress::BackEnd::PostgreSql;
            // The URI stays whole in one parameter, so its host, port and options are not split up
            // here.
            address->m_pgParams.emplace_back("dbname", where);
        } else {
            // host:port[/database]
            std::string database;
            size_t slash = where.find('/');
            if (slash != std::string::npos) {
                database = where.substr(slash + 1);
                where = where.substr(0, slash);
            }
            // The last colon is taken, so a host may contain colons itself: "::1:5432" gives host
            // "::1" and port "5432".
            size_t portColon = where.rfind(':');
            // The length counted from the colon includes it, so 6 allows five digits: in
            // "dbhost:5432" the size is 11, the colon is at 6, and 5 passes. A colon at 0 means an
            // empty host.
            if (portColon == std::string::npos || portColon == 0 || !AllDigits(where.substr(portColon + 1)) ||
                where.size() - portColon > 6) {
                *error = "line " + std::to_string(lineNo) +
                         ": expected sqlite:<file>, <host>:<port>[/<database>] or a postgresql:// address";
                return false;
            }
            // The database goes to libpq as "dbname", which it reads as a whole connection string
            // when it looks like one: the password check above and the host and port of the line
            // would be passed by. The text is not repeated, as it may hold a password.
            if (database.find('=') != std::string::npos || StartsWith(database, "postgresql://") ||
                StartsWith(database, "postgres://")) {
                *error = "line " + std::to_string(lineNo) +
                         ": the database name after <host>:<port>/ is a connection string, not a name";
                return false;
            }
            address->m_backEnd = Db2StoreAddress::BackEnd::PostgreSql;
            address->m_pgParams.emplace_back("host", where.substr(0, portColon));
            address->m_pgParams.emplace_back("port", where.substr(portColon + 1));
            if (!database.empty())
                address->m_pgParams.emplace_back("dbname", database);
        }
    }
    if (servers < 0) {
        *error = "the file is empty";
        return false;
    }
    if (address->m_backEnd == Db2StoreAddress::BackEnd::None) {
        *error = "no line for server 0";
        return false;
    }
    return true;
}

bool Db2ParseStoreConfig(const std::string& configPath, Db2StoreAddress* address, std::string* error)
{
    std::ifstream in(configPath, std::ios::binary);
    if (configPath.empty() || !in) {
        *error = "cannot read store configuration file '" + configPath + "'";
        return false;
    }
    // An empty file leaves this stream empty, and the parser then reports it.
    std::ostringstream text;
    text << in.rdbuf();
    std::string folder;
    size_t slash = configPath.find_last_of('/');
    // For "/store.cfg" the slash is at 0 and "/" is kept, because an empty folder would make the
    // parser leave relative paths alone. "conf/store.cfg" gives "conf".
    if (slash != std::string::npos)
        folder = configPath.substr(0, slash == 0 ? 1 : slash);
    std::string detail;
    if (!Db2ParseStoreConfigText(text.str(), folder, address, &detail)) {
        *error = configPath + ": " + detail;
        return false;
    }
    return true;
}

std::unique_ptr<Db2Store> Db2OpenStore(const std::string& configPath, std::string* error)
{
    Db2StoreAddress address;
    if (!Db2ParseStoreConfig(configPath, &address, error))
        return nullptr;
    // None cannot arrive here, as parsing fails without a server 0; what is left after this test
    // is PostgreSQL.
    if (address.m_backEnd == Db2StoreAddress::BackEnd::Sqlite)
        return Db2OpenSqliteStore(address.m_sqlitePath, error);
    // User and password of the server from the settings, when given there; else libpq's own
    // environment (PGUSER, PGPASSWORD, PGPASSFILE) applies.
    std::vector<std::pair<std::string, std::string>> params = address.m_pgParams;
    // Shared by both queries; each result is tested before value is used, so a missing password
    // does not pick up the user name.
    std::string value;
    if (SettingsStore::Instance().QueryString(kPgSettingsKey, "User", value) && !value.empty())
        params.emplace_back("user", value);
    if (SettingsStore::Instance().QueryString(kPgSettingsKey, "Password", value) && !value.empty())
        params.emplace_back("password", value);
    return Db2OpenPgStore(params, error);
}
