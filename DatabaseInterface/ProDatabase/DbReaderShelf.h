// Read-only connections to the file of an open database for work on other threads, kept between
// tasks: Take hands out a kept connection or opens a new one (ProDatabase::OpenReader), Give keeps
// it for the next task. A task routes its reads through the connection it took with
// ProDatabase::ThreadReader. Thread-safe.
//
// A reader reads the file through its small page cache, without a memory map: what it reads does
// not stay resident as pages of the process (a map of the file per connection would count the
// pages each connection touched once more).
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "DatabaseInterface/ProDatabase/ProDatabase.h"

class DbReaderShelf {
public:
    // For the database primary (null: Take answers null); new connections keep poolPages pages.
    explicit DbReaderShelf(const ProDatabase* primary, size_t poolPages = ProDatabase::kReaderPoolPages)
        : m_primary(primary), m_poolPages(poolPages)
    {
    }
    DbReaderShelf(const DbReaderShelf&) = delete;
    DbReaderShelf& operator=(const DbReaderShelf&) = delete;

    // Opens count connections now (on the calling thread) and keeps them; the number kept.
    size_t Open(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            Give(OpenOne());
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_free.size();
    }
    // Null when no connection can be opened (a database in memory, a file gone).
    std::unique_ptr<ProDatabase> Take()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_free.empty()) {
                std::unique_ptr<ProDatabase> r = std::move(m_free.back());
                m_free.pop_back();
                return r;
            }
        }
        return OpenOne();
    }
    void Give(std::unique_ptr<ProDatabase> reader)
    {
        if (!reader)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.push_back(std::move(reader));
    }

private:
    std::unique_ptr<ProDatabase> OpenOne() const
    {
        return m_primary != nullptr ? m_primary->OpenReader(m_poolPages) : nullptr;
    }

    const ProDatabase* m_primary;
    size_t m_poolPages;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<ProDatabase>> m_free;
};

// While one lives, the record reads of the calling thread that would reach a read-only database
// go through a connection of their own without a memory map (ProDatabase::OpenReader): a table
// streamed once whole does not stay resident as mapped pages of the process. For a writable
// database or one in memory the reads stay where they are.
class DbStreamedReads {
public:
    explicit DbStreamedReads(const ProDatabase* primary, size_t poolPages = ProDatabase::kReaderPoolPages)
    {
        if (primary != nullptr && primary->isReadOnly())
            m_reader = primary->OpenReader(poolPages);
        if (m_reader)
            m_route.emplace(*primary, *m_reader);
    }
    ~DbStreamedReads() { m_route.reset(); }
    DbStreamedReads(const DbStreamedReads&) = delete;
    DbStreamedReads& operator=(const DbStreamedReads&) = delete;
    // Whether the reads go through a connection of their own.
    bool Streamed() const { return m_reader != nullptr; }

private:
    std::unique_ptr<ProDatabase> m_reader;
    std::optional<ProDatabase::ThreadReader> m_route;
};
