// Read connections to an open database for the workers of an export, one per worker at a time:
// opened on the writing thread up front; a worker that finds none free opens one more.
//
//     ClusterReaders readers(*db, pool.Threads());
//     if (readers.Usable())
//         ... on a worker:
//         ClusterReaders::Lease lease(readers);          // a connection of its own
//         if (lease) { /* load(), streams, cursors of this thread read through it */ }
//         // or: readers.Read([&] { /* reads */ }, error)
//
// Invariants:
//  1. A connection is used by one thread at a time; a Lease gives it back when it ends.
//  2. While a Lease holds a connection, the record reads of its thread that would reach the
//     primary database go to the leased connection (ProDatabase::ThreadReader).
#ifndef QVF_CLUSTERREADERS_H
#define QVF_CLUSTERREADERS_H

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DatabaseInterface/ProDatabase/DbReaderShelf.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"

class ClusterReaders {
public:
    // poolPages: the page cache of each connection (ProDatabase::OpenReader).
    ClusterReaders(const ProDatabase& primary, unsigned count, size_t poolPages = ProDatabase::kReaderPoolPages)
        : m_primary(primary), m_shelf(&primary, poolPages), m_usable(m_shelf.Open(count) > 0)
    {
    }
    ClusterReaders(const ClusterReaders&) = delete;
    ClusterReaders& operator=(const ClusterReaders&) = delete;

    bool Usable() const { return m_usable; }

    class Lease {
    public:
        explicit Lease(ClusterReaders& readers) : m_readers(readers), m_reader(readers.Take())
        {
            if (m_reader)
                m_route.emplace(readers.m_primary, *m_reader);
        }
        ~Lease()
        {
            m_route.reset();
            if (m_reader)
                m_readers.Give(std::move(m_reader));
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        explicit operator bool() const { return m_reader != nullptr; }
        // The leased connection itself, for statements of the caller's own (null when none).
        ProDatabase* Reader() const { return m_reader.get(); }

    private:
        ClusterReaders& m_readers;
        std::unique_ptr<ProDatabase> m_reader;
        std::optional<ProDatabase::ThreadReader> m_route;
    };

    // Runs read on the calling thread through a leased connection; false, with the reason, when
    // no connection could be had or a read failed (dbException).
    bool Read(const std::function<void()>& read, std::string& error)
    {
        try {
            Lease lease(*this);
            if (!lease) {
                error = "no read connection to the cluster database";
                return false;
            }
            read();
            return true;
        } catch (const dbException& ex) {
            error = ex.what();
            return false;
        }
    }

private:
    std::unique_ptr<ProDatabase> Take() { return m_shelf.Take(); }
    void Give(std::unique_ptr<ProDatabase> reader) { m_shelf.Give(std::move(reader)); }

    const ProDatabase& m_primary;
    DbReaderShelf m_shelf;
    const bool m_usable;
};

#endif
