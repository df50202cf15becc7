#pragma once
// Error of the database layer: code, message and parameter.

#include <stdexcept>
#include <string>

class dbException : public std::runtime_error {
public:
    enum ErrorCode {
        QueryError = 1,      // the query text cannot be translated
        SqlError = 2,        // SQLite reported an error (parameter: SQLite result code)
        NotOpened = 3,       // the database is not open
        ReadOnly = 4,        // write access to a database opened read-only
        NoCurrentRecord = 5, // cursor operation without a current record
        SchemaMismatch = 6   // the file's tables differ from the record classes
    };

    dbException(int errCode, const std::string& msg, int arg = 0)
        : std::runtime_error(msg), m_errCode(errCode), m_msg(msg), m_arg(arg)
    {
    }
    int getErrCode() const { return m_errCode; }
    const char* getMsg() const { return m_msg.c_str(); }
    int getArg() const { return m_arg; }

private:
    int m_errCode;
    std::string m_msg;
    int m_arg;
};
