// Helpers of the compiler drivers around one opening of a database.
#pragma once

#include <cstddef>
#include <string>

#include "DatabaseInterface/ProDatabase/ProDatabase.h"

// The open parameters of the drivers: extension quantum 0x400000, initial index size 0x80000,
// one thread, and the given file, access, page pool and file-open attributes.
inline dbOpenParameters DriverOpenParameters(const std::string& file, dbAccessType access, size_t pool, int attributes)
{
    dbOpenParameters p;
    p.databaseName = file;
    p.accessType = access;
    p.poolSize = pool;
    p.extensionQuantum = 0x400000;
    p.initIndexSize = 0x80000;
    p.nThreads = 1;
    p.fileOpenFlags = attributes;
    return p;
}

// Closes the database when it is open; a database error while closing is dropped (the first
// error of the run has been reported).
inline void CloseQuietly(ProDatabase& db)
{
    if (!db.isOpen())
        return;
    try {
        db.close();
    } catch (const dbException&) {
    }
}
