/*
 * Packs the location-table catalogue into compact rows and unfolds them into one flat list of
 * entries on first use. A European row carries a bit mask saying which positions of kReleases it
 * covers, while a North American country carries only its table numbers, since version texts and
 * folders there follow a fixed pattern. Expand walks the European rows country by country, then
 * appends the North American tables, and BuiltInEntries keeps the result for later calls. The
 * masks and the two North American release constants are positions in kReleases, so the order of
 * that array underlies all the other data.
 */
#include "Configuration/TmcLocationTableCatalogue.h"

namespace TmcCatalogue {

// The position in this array is the release's identity: bit i of a row's mask and the index
// constants further down refer to it. Inserting or reordering a release silently moves each of
// them to another release. For example, bit 6 is supplier 1, version 2006.10.
const Release kReleases[kReleaseCount] = {
    {0, 2005, 4}, {0, 2006, 1}, {0, 2006, 2}, {0, 2006, 3}, {0, 2006, 4}, {0, 2007, 1}, {1, 2006, 10}, {1, 2007, 4},
};

namespace {

// Release sets as bit masks over kReleases (bit i = release i).
constexpr uint8_t R(int i)
{
    // i must lie in 0 to 7. R(6) is 64, but R(8) would be 256, which the cast cuts to 0, so a
    // ninth release needs a wider mask type here, in Range and in EuropeanRow::releases.
    return static_cast<uint8_t>(1u << i);
}
// Both ends are inclusive: Range(2, 5) is 4 + 8 + 16 + 32 = 60. With first greater than last the
// loop does not run and the mask is 0, which covers no release.
constexpr uint8_t Range(int first, int last)
{
    uint8_t m = 0;
    for (int i = first; i <= last; ++i) {
        // The operator | promotes both operands to int, hence the cast back to the mask type.
        m = static_cast<uint8_t>(m | R(i));
    }
    return m;
}
// 255, each of the eight bits set. This and the next two masks are fixed numbers, so they do not
// follow a change of kReleaseCount: supplier 0 is 63 (bits 0 to 5) and supplier 1 is 192 (bits 6
// and 7).
constexpr uint8_t kAllEight = Range(0, 7);
constexpr uint8_t kAllOfSupplier0 = Range(0, 5);
constexpr uint8_t kBothOfSupplier1 = Range(6, 7);

// One version text and folder of a country's table, with the releases that share them. The masks
// of one country's rows must not overlap, or a release gets two entries for the same table; a
// release that no row covers simply gets none, as with Austria, which starts at release 2.
struct EuropeanRow {
    // The name serves as the group key because countryCode is not unique: Sweden and Spain both
    // have 14 and differ only in the table number (33 and 17). It is not copied into the entries.
    const char* country; // group key: rows of one country are expanded together
    uint8_t countryCode;
    uint8_t table;
    // Mask built with R and Range. A row's R(0) | R(1) has type int, yet brace initialisation
    // accepts it because it is a constant that fits into eight bits.
    uint8_t releases;
    const char* versionText;
    const char* folder;
};

// The European tables. Version texts and folders are data and stand exactly as the suppliers'
// deliveries name them ("1.12004" beside "1.1.2004", "Neatherlands", "TMC1_4_20004").
const EuropeanRow kEuropeanRows[] = {
    {"Germany", 13, 1, R(0) | R(1), "4.0 (2005)", "TMC4_00\\"},
    {"Germany", 13, 1, Range(2, 5), "5.01D", "TMC\\German\\TMC5_01\\"},
    {"Germany", 13, 1, kBothOfSupplier1, "5.01", "TMC\\German\\TMC5_01\\"},
    {"Italy", 5, 1, Range(0, 5) | R(6), "2.0", "TMC\\Italy\\TMC2_00\\"},
    {"Italy", 5, 1, R(7), "2.1", "TMC\\Italy\\TMC2_10\\"},
    {"Norway", 15, 49, kAllEight, "1.4.2004", "TMC\\Norway\\TMC1_4_20004\\"},
    {"Sweden", 14, 33, R(0), "1.1.2004", "TMC\\Sweden\\TMC1_00\\"},
    {"Sweden", 14, 33, R(1), "1.12004", "TMC\\Sweden\\TMC1_00\\"},
    {"Sweden", 14, 33, R(2) | R(5) | R(7), "2.0", "TMC\\Sweden\\TMC2_00\\"},
    {"Sweden", 14, 33, R(3) | R(4) | R(6), "1.2005", "TMC\\Sweden\\TMC2_00\\"},
    {"Belgium", 6, 1, Range(0, 3), "2.0 (06-2005)", "TMC\\Belgium\\TMC2_00\\"},
    {"Belgium", 6, 1, R(4) | R(5), "2.1a (06-2006)", "TMC\\Belgium\\TMC2_1a\\"},
    {"Belgium", 6, 1, R(6), "2.0", "TMC\\Belgium\\TMC2_00\\"},
    {"Belgium", 6, 1, R(7), "2.1a", "TMC\\Belgium\\TMC2_1a\\"},
    {"Spain", 14, 17, Range(0, 2), "1.6", "TMC\\Spain\\TMC1_60\\"},
    {"Spain", 14, 17, Range(3, 7), "2.1", "TMC\\Spain\\TMC2_1\\"},
    {"Denmark", 9, 9, R(0) | R(1), "7.0 (2004)", "TMC\\Denmark\\TMC7_00\\"},
    {"Denmark", 9, 9, Range(2, 7), "8.0", "TMC\\Denmark\\TMC8_00\\"},
    {"Switzerland", 4, 9, Range(0, 2), "5.0", "TMC\\Switzerland\\TMC5_00\\"},
    {"Switzerland", 4, 9, Range(3, 7), "5.01", "TMC\\Switzerland\\TMC5_01\\"},
    {"France", 15, 32, kAllEight, "5.1", "TMC\\France\\TMC5_10\\"},
    {"Austria", 10, 1, Range(2, 7), "2.0", "TMC\\Austria\\TMC2_00\\"},
    {"Netherlands", 8, 17, kAllOfSupplier0, "2003A", "TMC\\Neatherlands\\TMC_17_2003A\\"},
    {"Netherlands", 8, 17, kBothOfSupplier1, "6.1", "TMC\\Neatherlands\\TMC6_1\\"},
    {"Finland", 6, 17, Range(0, 2), "1.31", "TMC\\Finland\\TMC1_31\\"},
    {"Finland", 6, 17, Range(3, 7), "1.42", "TMC\\Finland\\TMC1_42\\"},
    {"United Kingdom", 12, 7, kAllEight, "2.0", "TMC\\UK\\Trafficmaster\\TMC2_00\\"},
    {"Czech Republic", 2, 25, kAllOfSupplier0, "1.36", "TMC\\Czechia\\TMC1_36\\"},
    {"Czech Republic", 2, 25, kBothOfSupplier1, "2.41", "TMC\\Czechia\\TMC2_41\\"},
};

// The North American tables: two entries per table, 0 2006.4 and 1 2007.4.
struct NorthAmericanCountry {
    const char* folder; // "TMC\USA\" or "TMC\Canada\"
    uint8_t countryCode;
    std::vector<uint8_t> tables;
};

// Each table number listed here yields two entries, so 26 and 6 numbers make the 64 North American
// entries. A table that exists in only one of the two releases cannot be expressed in this form.
const NorthAmericanCountry kNorthAmerica[] = {
    {"TMC\\USA\\", 1, {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 25, 26, 29, 32, 33}},
    {"TMC\\Canada\\", 12, {9, 23, 24, 27, 28, 30}},
};
constexpr int kNorthAmericaFirstRelease = 4;  // 0 2006.4, version "3.1"
constexpr int kNorthAmericaSecondRelease = 7; // 1 2007.4, version "3.0"

// Copies the release's three numbers into the entry, so an entry does not refer back to kReleases.
// The initialiser follows the member order of Entry; text and folder are both strings, so swapping
// them would still compile.
Entry MakeEntry(uint8_t cc, uint8_t table, const Release& r, const std::string& text, const std::string& folder)
{
    return Entry{cc, table, r.supplier, r.majorVersion, r.minorVersion, text, folder};
}

// Produces the catalogue order: European countries as they stand in the rows, each release by
// release, then the North American tables, each with its older release first.
std::vector<Entry> Expand()
{
    std::vector<Entry> out;
    const size_t rowCount = sizeof(kEuropeanRows) / sizeof(kEuropeanRows[0]);
    size_t first = 0;
    while (first < rowCount) {
        // Held as std::string so that the comparison below is by content; comparing two const char
        // pointers would compare addresses.
        const std::string country = kEuropeanRows[first].country;
        size_t end = first;
        // Finds the end of the run of rows with the same country; for Germany first is 0 and end
        // becomes 3. Only adjacent rows form a group, so a country's rows must stay together or
        // its releases come out in separate runs. The first test always matches, so end moves past
        // first and the outer loop makes progress.
        while (end < rowCount && country == kEuropeanRows[end].country) {
            ++end;
        }
        // Releases form the outer loop because a row's releases need not be consecutive. Sweden's
        // "2.0" covers releases 2, 5 and 7 and its "1.2005" covers 3, 4 and 6; going row by row
        // would give 2, 5, 7, 3, 4, 6 instead of ascending order.
        for (int rel = 0; rel < kReleaseCount; ++rel) {
            for (size_t i = first; i < end; ++i) {
                const EuropeanRow& row = kEuropeanRows[i];
                if (row.releases & R(rel)) {
                    out.push_back(MakeEntry(row.countryCode, row.table, kReleases[rel], row.versionText, row.folder));
                }
            }
        }
        first = end;
    }
    for (const NorthAmericanCountry& c : kNorthAmerica) {
        for (uint8_t t : c.tables) {
            const std::string n = std::to_string(t);
            out.push_back(MakeEntry(c.countryCode, t, kReleases[kNorthAmericaFirstRelease], "3.1",
                                    std::string(c.folder) + "TMC3_10_2006\\Table" + n + "\\"));
            out.push_back(MakeEntry(c.countryCode, t, kReleases[kNorthAmericaSecondRelease], "3.0",
                                    std::string(c.folder) + "TA2007.04\\Table" + n + "\\"));
        }
    }
    return out;
}

} // namespace

const std::vector<Entry>& BuiltInEntries()
{
    // Built once, on the first call; later calls return the same vector, and the reference stays
    // valid until static objects are destroyed at exit. Expand reads kNorthAmerica, whose vectors
    // are set up during program start, so the first call belongs after that, not in the
    // initialiser of a global in another source file.
    static const std::vector<Entry> entries = Expand();
    return entries;
}

} // namespace TmcCatalogue
