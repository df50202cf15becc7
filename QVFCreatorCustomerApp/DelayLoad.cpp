// The PostgreSQL client library and the mail transfer library are loaded by the console compiler
// only when a run uses them: a permanent-ID store on a PostgreSQL server, event mails. Most runs
// need neither, and loading both at start (with the libraries they load in turn) took the
// program longer than reading its whole configuration. The functions below stand in for the
// library functions the compiler calls; the first call of one loads its library (once per
// process) and the function, every call then goes straight through. The program is linked with
// --as-needed, so the two libraries are not loaded at start.
//
// When a library cannot be loaded the stand-ins answer as the library does when it cannot start:
// no connection (its status "bad", its error text saying why), no mail handle; the callers
// report that as they report those failures.
#include <dlfcn.h>

#include <cstdarg>
#include <string>

#include <curl/curl.h>
#include <libpq-fe.h>

namespace {

class Library {
public:
    explicit Library(const char* file) : m_file(file), m_handle(dlopen(file, RTLD_NOW | RTLD_LOCAL))
    {
        if (m_handle == nullptr) {
            const char* why = dlerror();
            m_error = std::string("cannot load ") + file + (why ? std::string(": ") + why : std::string());
        }
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The function of that name; null when the library or the function is missing.
    template <class Function> Function* Find(const char* name) const
    {
        return m_handle ? reinterpret_cast<Function*>(dlsym(m_handle, name)) : nullptr;
    }
    const std::string& Error() const { return m_error; }

private:
    [[maybe_unused]] const char* m_file;
    void* m_handle;
    std::string m_error;
};

const Library& Pq()
{
    static const Library library("libpq.so.5");
    return library;
}

const Library& Curl()
{
    static const Library library("libcurl.so.4");
    return library;
}

} // namespace

// Each stand-in finds its function at its first call (a function-local static: once, also when
// threads call at the same time).
#define QVF_DELAYED(library, function) static auto* const real = library().Find<decltype(function)>(#function)

extern "C" {

// ---- libpq ----------------------------------------------------------------------------------

PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expandDbname)
{
    QVF_DELAYED(Pq, PQconnectdbParams);
    return real ? real(keywords, values, expandDbname) : nullptr;
}

void PQfinish(PGconn* conn)
{
    QVF_DELAYED(Pq, PQfinish);
    if (real)
        real(conn);
}

PQconninfoOption* PQconninfoParse(const char* conninfo, char** errmsg)
{
    QVF_DELAYED(Pq, PQconninfoParse);
    if (real)
        return real(conninfo, errmsg);
    if (errmsg != nullptr)
        *errmsg = nullptr; // nothing to free; the caller sees no options
    return nullptr;
}

void PQconninfoFree(PQconninfoOption* connOptions)
{
    QVF_DELAYED(Pq, PQconninfoFree);
    if (real)
        real(connOptions);
}

ConnStatusType PQstatus(const PGconn* conn)
{
    QVF_DELAYED(Pq, PQstatus);
    return real ? real(conn) : CONNECTION_BAD;
}

char* PQerrorMessage(const PGconn* conn)
{
    QVF_DELAYED(Pq, PQerrorMessage);
    if (real)
        return real(conn);
    static std::string text = Pq().Error();
    return text.data();
}

PQnoticeProcessor PQsetNoticeProcessor(PGconn* conn, PQnoticeProcessor proc, void* arg)
{
    QVF_DELAYED(Pq, PQsetNoticeProcessor);
    return real ? real(conn, proc, arg) : nullptr;
}

PGresult* PQexec(PGconn* conn, const char* query)
{
    QVF_DELAYED(Pq, PQexec);
    return real ? real(conn, query) : nullptr;
}

PGresult* PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                       const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                       int resultFormat)
{
    QVF_DELAYED(Pq, PQexecParams);
    return real ? real(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat)
                : nullptr;
}

ExecStatusType PQresultStatus(const PGresult* res)
{
    QVF_DELAYED(Pq, PQresultStatus);
    return real ? real(res) : PGRES_FATAL_ERROR;
}

int PQntuples(const PGresult* res)
{
    QVF_DELAYED(Pq, PQntuples);
    return real ? real(res) : 0;
}

int PQnfields(const PGresult* res)
{
    QVF_DELAYED(Pq, PQnfields);
    return real ? real(res) : 0;
}

Oid PQftype(const PGresult* res, int fieldNum)
{
    QVF_DELAYED(Pq, PQftype);
    return real ? real(res, fieldNum) : InvalidOid;
}

char* PQcmdStatus(PGresult* res)
{
    QVF_DELAYED(Pq, PQcmdStatus);
    return real ? real(res) : nullptr;
}

char* PQgetvalue(const PGresult* res, int tupNum, int fieldNum)
{
    QVF_DELAYED(Pq, PQgetvalue);
    return real ? real(res, tupNum, fieldNum) : nullptr;
}

int PQgetisnull(const PGresult* res, int tupNum, int fieldNum)
{
    QVF_DELAYED(Pq, PQgetisnull);
    return real ? real(res, tupNum, fieldNum) : 1;
}

void PQclear(PGresult* res)
{
    QVF_DELAYED(Pq, PQclear);
    if (real)
        real(res);
}

void PQfreemem(void* ptr)
{
    QVF_DELAYED(Pq, PQfreemem);
    if (real)
        real(ptr);
}

// ---- libcurl --------------------------------------------------------------------------------

CURLcode curl_global_init(long flags)
{
    QVF_DELAYED(Curl, curl_global_init);
    return real ? real(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void)
{
    QVF_DELAYED(Curl, curl_easy_init);
    return real ? real() : nullptr;
}

// The value's type follows from the option's number range, as in the library itself.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...)
{
    QVF_DELAYED(Curl, curl_easy_setopt);
    if (!real)
        return CURLE_FAILED_INIT;
    va_list args;
    // The library's own signature puts an enumeration before the "...": its type is int-sized and
    // not promoted, so va_start is sound here (clang warns on every enumeration).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif
    va_start(args, option);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        rc = real(curl, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        rc = real(curl, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        rc = real(curl, option, va_arg(args, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        rc = real(curl, option, va_arg(args, curl_off_t));
    else
        rc = real(curl, option, va_arg(args, void*));
    va_end(args);
    return rc;
}

CURLcode curl_easy_perform(CURL* curl)
{
    QVF_DELAYED(Curl, curl_easy_perform);
    return real ? real(curl) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* curl)
{
    QVF_DELAYED(Curl, curl_easy_cleanup);
    if (real)
        real(curl);
}

const char* curl_easy_strerror(CURLcode code)
{
    QVF_DELAYED(Curl, curl_easy_strerror);
    if (real)
        return real(code);
    static const std::string text = Curl().Error();
    return text.c_str();
}

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    QVF_DELAYED(Curl, curl_slist_append);
    return real ? real(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list)
{
    QVF_DELAYED(Curl, curl_slist_free_all);
    if (real)
        real(list);
}

} // extern "C"
