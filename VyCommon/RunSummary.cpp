/*
 * Collects, under one mutex, what each map block holds, what was left out and how many bytes it
 * took, then turns this into text lines. Reports are merely stored as they come in; whether a
 * block shows its byte count or "none" is decided when the lines are built.
 */
#include "VyCommon/RunSummary.h"

RunSummary& RunSummary::Instance()
{
    static RunSummary summary;
    return summary;
}

void RunSummary::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Entry& e : m_blocks)
        e = Entry();
}

// Takes no lock, so the caller must hold m_mutex. The linear search keeps the order of first
// reports: 21 and then 4 under one text leave a single entry of 25.
void RunSummary::Add(Counts& counts, const char* what, uint64_t count)
{
    for (auto& [text, value] : counts)
        if (text == what) {
            value += count;
            return;
        }
    counts.emplace_back(what, count);
}

void RunSummary::Holds(Block block, const char* what, uint64_t count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Add(m_blocks[block].holds, what, count);
}

void RunSummary::LeftOut(Block block, const char* what, uint64_t count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Add(m_blocks[block].leftOut, what, count);
}

void RunSummary::Written(Block block, uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blocks[block].written = true;
    // Replaces the earlier value where AddWritten sums: 100 and then 50 leave 50 here, 150 there.
    m_blocks[block].bytes = bytes;
}

void RunSummary::AddWritten(Block block, uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blocks[block].written = true;
    m_blocks[block].bytes += bytes;
}

void RunSummary::NotWritten(Block block, const char* why)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blocks[block].why = why;
}

uint64_t RunSummary::WrittenBytes(Block block) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocks[block].bytes;
}

uint64_t RunSummary::HoldsCount(Block block, const char* what) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [text, value] : m_blocks[block].holds)
        if (text == what)
            return value;
    return 0;
}

const char* RunSummary::BlockName(Block block)
{
    // Indexed by Block, so the order must follow the enum; kBlockCount is not a valid argument.
    static const char* const names[kBlockCount] = {"Routing and guidance", "Road names", "Map drawing",
                                                   "Geocoding",            "TMC",        "POIs"};
    return names[block];
}

std::vector<std::string> RunSummary::Lines() const
{
    // Held until the return. std::mutex is not recursive, so nothing below may call a locking
    // method such as WrittenBytes.
    std::lock_guard<std::mutex> lock(m_mutex);
    auto join = [](const Counts& counts) {
        std::string text;
        for (const auto& [what, count] : counts)
            text += (text.empty() ? "" : ", ") + what + " " + std::to_string(count);
        return text;
    };
    std::vector<std::string> lines;
    for (int b = 0; b < kBlockCount; ++b) {
        const Entry& e = m_blocks[b];
        if (!e.written && e.holds.empty() && e.leftOut.empty() && e.why.empty())
            continue;
        std::string line = std::string(BlockName(Block(b))) + ": ";
        if (e.written) {
            line += join(e.holds);
            line += (e.holds.empty() ? "" : ", ") + std::to_string(e.bytes) + " bytes";
        } else {
            // For an unwritten block the counts in holds stay hidden, and a reason from NotWritten
            // shows only in this branch.
            line += "none";
            if (!e.why.empty())
                line += " (" + e.why + ")";
        }
        if (!e.leftOut.empty())
            line += "; left out " + join(e.leftOut);
        lines.push_back(line);
    }
    return lines;
}
