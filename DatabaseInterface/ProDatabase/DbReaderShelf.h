// Read-only connections to the file of an open database for work on other threads, kept between
// tasks: Take hands out a kept connection or opens a new one (ProDatabase::OpenReader), Give keeps
// it for the next task. A task routes its reads through the connection it took with
// ProDatabase::ThreadReader. Thread-safe.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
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
        return m_primary != nullptr ? m_primary->OpenReader(m_poolPages) : nullptr;
    }
    void Give(std::unique_ptr<ProDatabase> reader)
    {
        if (!reader)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.push_back(std::move(reader));
    }

private:
    const ProDatabase* m_primary;
    size_t m_poolPages;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<ProDatabase>> m_free;
};
