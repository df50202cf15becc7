#pragma once
// Error of the database layer: code, message and parameter; where the layer knows them also the
// table, the row and the column concerned and the cause alone (SQLite's own message, or what is
// wrong with a stored value), so that a caller can show them apart.

#include <cstdint>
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
        SchemaMismatch = 6,  // the file's tables differ from the record classes
        BadValue = 7         // a stored value breaks the rules of its field (parameter: the row)
    };

    dbException(int errCode, const std::string& msg, int arg = 0)
        : std::runtime_error(msg), m_errCode(errCode), m_msg(msg), m_arg(arg)
    {
    }
    int getErrCode() const { return m_errCode; }
    const char* getMsg() const { return m_msg.c_str(); }
    int getArg() const { return m_arg; }

    // The place and the cause (each empty, or row 0, when not known).
    dbException& At(const std::string& table, uint32_t row = 0, const std::string& column = std::string())
    {
        m_table = table;
        m_row = row;
        m_column = column;
        return *this;
    }
    dbException& Because(const std::string& cause)
    {
        m_cause = cause;
        return *this;
    }
    const std::string& getTable() const { return m_table; }
    uint32_t getRow() const { return m_row; }
    const std::string& getColumn() const { return m_column; }
    const std::string& getCause() const { return m_cause; }

    // A row of a database whose value in a column breaks its field's rules: "table T, row R,
    // column C: reason" (file: the database file, named first when given).
    static dbException InvalidValue(const std::string& file, const std::string& table, uint32_t row,
                                    const std::string& column, const std::string& reason)
    {
        std::string msg = (file.empty() ? std::string() : file + ": ") + "table " + table + ", row " +
                          std::to_string(row) + ", column " + column + ": " + reason;
        dbException e(BadValue, msg, int(row));
        e.At(table, row, column).Because(reason);
        return e;
    }

private:
    int m_errCode;
    std::string m_msg;
    int m_arg;
    std::string m_table;
    uint32_t m_row = 0;
    std::string m_column;
    std::string m_cause;
};
