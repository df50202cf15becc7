#pragma once
// Test support: temporary database files and assertion counting.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Tailor/AssertionHandler.h"

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Counts the assertions reported while it lives.
class AssertionWatch {
public:
    AssertionWatch() : m_start(AssertionFailureCount()) {}
    uint64_t Count() const { return AssertionFailureCount() - m_start; }
    // true when the last reported assertion names source and line.
    static bool LastIs(const std::string& source, int line)
    {
        return LastAssertionText() == "Assertion failed in '" + source + "' line " + std::to_string(line);
    }

private:
    uint64_t m_start;
};

// A database of one schema, opened read-write in a temporary folder, record classes bound.
class ScratchDb {
public:
    explicit ScratchDb(const dbSchema& schema, const std::string& name = "test.dbs");
    ~ScratchDb();
    ProDatabase& db() { return m_db; }
    std::string path() const { return m_file; }

private:
    TempDir m_dir;
    std::string m_file;
    ProDatabase m_db;
};
