/*
 * Maps type codes to attribute entries by two routes, both filled from the same row list so that
 * their indices agree. A listed code is found in a fixed hash table of packed codes, and its entry
 * is copied from a vector that stays unchanged after construction, so this route takes no lock.
 * Any other code falls through to the map, which can grow on a lookup and is therefore used under
 * the mutex.
 */
#include "DbAccess/DbAccessFDTA/AttributeAccess/AttributeResolverFDTA.h"

#include <mutex>
#include <string>
#include <cstdint>

namespace {

// A row carries no index of its own; its position is the index. Inserting, removing or moving a
// row shifts the later codes away from the constants in AttributeIndexFDTA.
struct CodeRow {
    const char* code;
    int32_t kind;
};

// The registration list: row i registers its code with index i.
const CodeRow kRows[] = {
    {"AN", 3},   {"BP", 1},   {"BN", 3},   {"BT", 1},   {"9E", 1},   {"2C", 1},   {"AD", 1},   {"DF", 1},   // 0
    {"NI", 1},   {"9N", 1},   {"FT", 1},   {"LS", 2},   {"RS", 2},   {"FW", 1},   {"FY", 1},   {"4F", 1},   // 8
    {"FC", 1},   {"9H", 2},   {"HS", 1},   {"4L", 1},   {"4R", 1},   {"LI", 2},   {"RI", 2},   {"IT", 1},   // 16
    {"JT", 1},   {"LE", 2},   {"RE", 2},   {"IC", 2},   {"5L", 2},   {"ON", 3},   {"OP", 5},   {"9P", 1},   // 24
    {"PT", 1},   {"9D", 3},   {"PC", 1},   {"AP", 1},   {"PS", 2},   {"RY", 1},   {"DS", 1},   {"RN", 2},   // 32
    {"SL", 1},   {"SR", 1},   {"TX", 2},   {"TL", 2},   {"VP", 5},   {"WD", 1},   {"2S", 1},   {"RD", 2},   // 40
    {"2T", 1},   {"4B", 1},   {"7S", 1},   {"9C", 1},   {"9G", 1},   {"9O", 1},   {"2P", 1},   {"4T", 2},   // 48
    {"4O", 2},   {"6T", 3},   {"HP", 4},   {"3A", 1},   {"4E", 2},   {"8Z", 6},   {"8B", 1},   {"8C", 1},   // 56
    {"8D", 1},   {"IM", 1},   {"4U", 2},   {"PO", 4},   {"8N", 1},   {"8I", 1},   {"8R", 4},   {"8M", 2},   // 64
    {"2E", 2},   {"8G", 1},   {"8J", 1},   {"8U", 1},   {"8Y", 3},   {"BX", 1},   {"6A", 1},   {"8L", 2},   // 72
    {"8K", 1},   {"8O", 1},   {"8Q", 1},   {"6P", 4},   {"6F", 1},   {"6B", 6},   {"6S", 1},   {"6W", 6},   // 80
    {"6Z", 1},   {"WT", 1},   {"6C", 3},   {"6D", 3},   {"6E", 1},   {"6G", 2},   {"6K", 1},   {"ADDR", 7}, // 88
    {"OC", 2},   {"RNCN", 7}, {"FOWA", 7}, {"ISTY", 7}, {"HNRA", 7}, {"HNFL", 7}, {"HNLL", 7}, {"HNFR", 7}, // 96
    {"HNLR", 7}, {"6I", 1},   {"6H", 1},   {"6J", 1},   {"6L", 1},   {"6M", 1},   {"6N", 2},   {"7O", 1},   // 104
    {"TRRD", 7}, {"6Q", 1},   {"7F", 1},   {"7D", 1},   {"LDVT", 7}, {"7E", 6},   {"7L", 0},   {"NL", 4},   // 112
    {"LD", 2},   {"7P", 4},   {"7R", 1},   {"7Q", 1},   {"7H", 1},   {"DRDR", 7}, {"7C", 6},   {"RNRN", 7}, // 120
    {"7G", 1},   {"NAOF", 7}, {"NAAL", 7}, {"7B", 1},   {"7A", 1},   {"RTMC", 7}, {"7V", 1},   {"TOLL", 7}, // 128
    {"TR", 1},   {"LEXN", 7}, {"LCDR", 7}, {"7I", 2},   {"TFDR", 7}, {"LFDR", 7}, {"BPAS", 7}, {"MAVA", 7}, // 136
    {"VT", 1},   {"VERE", 7}, {"VT", 1},   {"7M", 3},   {"7N", 3},   {"STCD", 7}, {"STID", 7}, {"RODR", 7}, // 144
    {"TZ", 2},   {"SUMT", 7}, {"SU", 2},   {"COST", 7}, {"4V", 2},   {"5M", 2},   {"5S", 2},   {"POST", 7}, // 152
    {"5P", 1},   {"9F", 1},   {"AI", 2},   {"BC", 2},   {"TS", 1},   {"3O", 1},   {"4G", 3},   {"4H", 1},   // 160
    {"4I", 2},   {"4J", 4},   {"4K", 4},   {"4M", 0},   {"CODI", 7}, {"9J", 0},   {"5F", 1},   {"1F", 1},   // 168
    {"1G", 1},   {"1H", 1},   {"1I", 1},   {"1J", 1},   {"1K", 4},   {"1L", 4},   {"1M", 1},   {"SP", 4},   // 176
    {"COSP", 7}, {"1N", 0},   {"1O", 1},   {"9Y", 4},   {"9Z", 4},   {"PL", 1},   {"9X", 1},   {"1Q", 2},   // 184
    {"9B", 1},   {"9M", 1},   {"1T", 1},   {"CONC", 7}, {"NT", 1},   {"NC", 4},   {"NO", 4},   {"0B", 4},   // 192
    {"2M", 0},   {"4W", 2},   {"4X", 4},   {"RB", 1},   {"HI", 4},   {"SH", 1},                             // 200
};

// The bytes of a code of at most four characters as one number (0 for a longer code or none).
uint32_t PackedCode(const char* code)
{
    // The first character goes into the lowest byte: "ON" (0x4F, 0x4E) packs to 0x4E4F. An empty
    // code gives 0.
    uint32_t packed = 0;
    for (int i = 0; i < 4; ++i) {
        if (code[i] == '\0')
            return packed;
        packed |= uint32_t(static_cast<unsigned char>(code[i])) << (8 * i);
    }
    // Reached only when four characters were non-zero, so reading the fifth byte stays within the
    // terminated string. "ADDR" ends there and keeps its key; a longer code gets 0.
    return code[4] == '\0' ? packed : 0;
}

// The row of a listed code by its bytes (a later row wins, as in the table); -1 for another code.
// The proxies ask for every field of every record: a listed code needs no text of the table's own,
// and its row is found in a small open-addressed table of the packed codes.
int32_t ListedIndex(const char* code)
{
    constexpr uint32_t kSlots = 512; // a power of two, more than twice the rows
    struct Table {
        uint32_t keys[kSlots] = {};
        int32_t rows[kSlots] = {};
    };
    // Built once, on the first call; the language makes concurrent first callers wait until it is
    // complete.
    static const Table listed = [] {
        Table t;
        int32_t index = 0;
        for (const CodeRow& row : kRows) {
            const uint32_t key = PackedCode(row.code);
            // The product wraps at 32 bits and the shift keeps its top 9 bits, giving 0 to 511. A
            // different kSlots needs a different shift here and in the search below.
            uint32_t slot = (key * 2654435761u) >> 23;
            // A collision moves on to the next slot, wrapping from 511 to 0. An equal key stops
            // the search too, so the second "VT" row overwrites 144 with 146 instead of taking
            // another slot.
            while (t.keys[slot] != 0 && t.keys[slot] != key)
                slot = (slot + 1) & (kSlots - 1);
            t.keys[slot] = key;
            t.rows[slot] = index++;
        }
        return t;
    }();
    // The 206 rows give 412, below 512. Free slots must remain, because the search for an absent
    // code ends only at one.
    static_assert(sizeof(kRows) / sizeof(kRows[0]) * 2 < kSlots);
    if (code == nullptr)
        return -1;
    const uint32_t key = PackedCode(code);
    // Key 0 also marks a free slot, so searching for it would match an empty slot and return its
    // row 0, the index of "AN".
    if (key == 0)
        return -1;
    // Starts and steps exactly as the filling loop does; otherwise a code displaced by a collision
    // would be missed.
    for (uint32_t slot = (key * 2654435761u) >> 23;; slot = (slot + 1) & (kSlots - 1)) {
        if (listed.keys[slot] == key)
            return listed.rows[slot];
        if (listed.keys[slot] == 0)
            return -1;
    }
}
} // namespace

AttributeResolverFDTA& AttributeResolverFDTA::Instance()
{
    static AttributeResolverFDTA instance;
    return instance;
}

AttributeResolverFDTA::AttributeResolverFDTA() : m_table(10)
{
    // The map keeps one entry per code, so the later "VT" replaces the earlier, while m_listed
    // keeps both rows and can be indexed directly by the result of ListedIndex.
    int32_t index = 0;
    for (const CodeRow& row : kRows) {
        VyString code(row.code);
        Register(code, AttributeFDTA(index, code, row.kind));
        m_listed.emplace_back(index, code, row.kind);
        ++index;
    }
}

AttributeResolverFDTA::~AttributeResolverFDTA() = default;

void AttributeResolverFDTA::Register(const VyString& key, AttributeFDTA entry)
{
    m_table[key] = entry;
}

void AttributeResolverFDTA::Resolve(const VyString& code, AttributeFDTA& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The subscript inserts a default entry for an absent code, so even a lookup can modify the
    // map; the copy is made before the lock is released.
    out = m_table[code];
}

void AttributeResolverFDTA::Resolve(const char* code, AttributeFDTA& out)
{
    // A listed code's entry is the one its row registered (the table never changes it).
    if (const int32_t index = ListedIndex(code); index >= 0) {
        out = m_listed[size_t(index)];
        return;
    }
    // A null code is looked up as the empty string, so no text is built from a null pointer.
    Resolve(VyString(code != nullptr ? code : ""), out);
}

int32_t AttributeResolverFDTA::IndexOf(const char* code)
{
    if (const int32_t index = ListedIndex(code); index >= 0)
        return index;
    // Going through Resolve also adds the unlisted code to the map. Its default index 0 cannot be
    // told from that of "AN".
    AttributeFDTA attribute;
    Resolve(code, attribute);
    return attribute.m_index;
}

int AttributeResolverFDTA::GetListedCount() const
{
    int listed = 0;
    VyPosition pos = m_table.GetStartPosition();
    while (pos != nullptr) {
        VyString code;
        AttributeFDTA entry;
        m_table.GetNextAssoc(pos, code, entry);
        // A registered entry repeats its key as its code, whereas the default entry of an unlisted
        // code such as "XX" has an empty one and is not counted. The two "VT" rows share a key and
        // count once.
        if (entry.m_code == code)
            ++listed;
    }
    return listed;
}
