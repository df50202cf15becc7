#pragma once
// The lines of a CSV file worked on by the shared worker pool and taken in file order.
//
// The calling thread is the only reader of the stream: it reads the lines in batches and hands
// each batch to a worker, which makes every line a row (CSVRow::SetLine) and runs 'work' on it;
// the calling thread then takes the outcomes in line order with 'take', which may end the walk at
// any line. Whatever the thread count, 'take' sees the same outcomes in the same order as a
// serial walk would; lines read ahead of a stop are dropped unseen.
//
//     work(uint32_t line, const CSVRow& row, Outcome& out)   on a worker (no database, no
//                                                            shared state but what it reads)
//     bool take(uint32_t line, bool cut, Outcome& out)       on the calling thread; 'cut': the
//                                                            line ended at a read failure
//
// At most a window of batches is in flight; every batch handed out is waited for before the
// walk returns, also when 'take' throws. A pool of 0 threads works each batch as it is read.
// The POI file readers use the run's pool (WorkerPool::Shared()).

#include <QChar>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VyCommon/QVFHelper/CSVParser.h"
#include "VyCommon/WorkerPool.h"

namespace csvpipeline {

constexpr size_t kBatchLines = 1024;

template <class Outcome> struct Batch {
    uint32_t first = 0; // number of the batch's first line
    bool cutLast = false;
    bool utf8 = false;        // the lines are UTF-8 (CSVParser::IsUtf8)
    std::string bytes;        // the lines one after the other
    std::vector<size_t> ends; // end of each line in 'bytes'
    std::vector<uint8_t> truncated;
    std::vector<Outcome> outcomes;
};

// Walks the lines after 'line' (the number of the last line already read from 'parser') on
// 'pool'. Returns the number of the last line taken.
template <class Outcome, class Work, class Take>
uint32_t ForEachLine(WorkerPool& pool, CSVParser& parser, QChar separator, uint32_t line, const Work& work, Take&& take)
{
    const size_t window = 2 * std::max<size_t>(1, pool.Threads()) + 2;
    using Item = std::pair<std::shared_ptr<Batch<Outcome>>, std::future<void>>;
    std::deque<Item> inFlight;
    InFlightWait drain(inFlight, [](Item& i) -> std::future<void>& { return i.second; });

    bool more = true;
    uint32_t next = line + 1; // number of the next line to read
    // Batches taken are used again: their buffers keep their size, and no large block goes
    // back to the system and is faulted in again for every batch.
    std::vector<std::shared_ptr<Batch<Outcome>>> spare;
    auto readBatch = [&]() {
        std::shared_ptr<Batch<Outcome>> b;
        if (spare.empty()) {
            b = std::make_shared<Batch<Outcome>>();
            b->bytes.reserve(kBatchLines * 128);
            b->ends.reserve(kBatchLines);
            b->truncated.reserve(kBatchLines);
        } else {
            b = std::move(spare.back());
            spare.pop_back();
            b->bytes.clear();
            b->ends.clear();
            b->truncated.clear();
            // The outcomes of its last use are cleared by the worker that takes it: their texts
            // are freed there, not on this thread.
        }
        b->first = next;
        bool truncated = false;
        while (b->ends.size() < kBatchLines) {
            if (!parser.AppendLine(b->bytes, truncated)) {
                more = false;
                break;
            }
            b->ends.push_back(b->bytes.size());
            b->truncated.push_back(truncated ? 1 : 0);
            ++next;
            if (parser.ReadFailed()) {
                b->cutLast = true;
                more = false;
                break;
            }
        }
        b->utf8 = parser.IsUtf8();
        return b;
    };

    uint32_t taken = line;
    for (;;) {
        while (more && inFlight.size() < window) {
            std::shared_ptr<Batch<Outcome>> b = readBatch();
            if (b->ends.empty())
                break;
            std::future<void> done = pool.Submit([b, &work, separator] {
                CSVRow row;
                QString text;
                b->outcomes.clear();
                b->outcomes.resize(b->ends.size());
                size_t start = 0;
                for (size_t i = 0; i < b->ends.size(); ++i) {
                    CSVParser::SetLineText(text, b->bytes.data() + start, b->ends[i] - start, b->utf8);
                    row.SetLine(text, b->truncated[i] != 0, separator);
                    start = b->ends[i];
                    work(b->first + uint32_t(i), row, b->outcomes[i]);
                }
            });
            inFlight.emplace_back(std::move(b), std::move(done));
        }
        if (inFlight.empty())
            return taken;
        Item item = std::move(inFlight.front());
        inFlight.pop_front();
        item.second.get(); // what the worker threw
        Batch<Outcome>& b = *item.first;
        for (size_t i = 0; i < b.outcomes.size(); ++i) {
            taken = b.first + uint32_t(i);
            if (!take(taken, b.cutLast && i + 1 == b.outcomes.size(), b.outcomes[i]))
                return taken;
        }
        spare.push_back(std::move(item.first));
    }
}

} // namespace csvpipeline
