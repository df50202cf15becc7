/*
 * Sets up scratch folders and databases for tests, throwing std::runtime_error on failure, and
 * closes the database before its folder is removed.
 */
#include "db_test_support.h"

#include <filesystem>
#include <stdexcept>

#include <unistd.h>

TempDir::TempDir()
{
    // mkdtemp replaces the six X characters in place, so the template must be a writable string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvfdbXXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

ScratchDb::ScratchDb(const dbSchema& schema, const std::string& name) : m_file(m_dir.File(name)), m_db(schema)
{
    if (!m_db.open(m_file, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate))
        throw std::runtime_error("cannot open " + m_file);
    m_db.BindRecordClasses();
}

ScratchDb::~ScratchDb()
{
    m_db.close();
}
