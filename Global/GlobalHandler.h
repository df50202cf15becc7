#ifndef GLOBAL_GLOBALHANDLER_H
#define GLOBAL_GLOBALHANDLER_H

// The global step of the import: replaces the cluster database's country table (DbCountryCode)
// with the 88 built-in countries of Global/CountryTable.h. The driver runs it first among the
// import handlers, when the global-step switch is on, and goes on whatever happens inside.

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "Global/CountryCodeReader.h"

class GlobalHandler {
public:
    GlobalHandler();
    GlobalHandler(const GlobalHandler&) = delete;
    GlobalHandler& operator=(const GlobalHandler&) = delete;
    virtual ~GlobalHandler();

    // Empties the country table and writes the built-in rows; reports failures by log lines and
    // assertions only.
    void Run();
    // Writes all built-in rows in table order; true only when every insertion succeeded.
    bool BuildDbCountryCodeTable();
    // Inserts one record into the cluster database; false (with its report) when refused.
    bool InsertCountryCode(const DbCountryCode& record);

private:
    CountryCodeReader m_countryCodeReader; // set up, never read with by the console compiler
};

#endif
