/*
 * Builds the road-name cluster of one routing cluster and reads it back. Load follows the database
 * references of each edge into plain contents and house-number ranges; Encode lays them out as
 * head, smallest-unit values, offset table, records and house-number part; Verify reads the bytes
 * through the on-board accessors and compares them with the loaded contents. The calls must come
 * in that order, because Verify also relies on the language and phoneme settings that Encode
 * found. Names, unit values and street units are kept by object id, so repeated references are
 * resolved once. Failures return false with a reason that names the edge where one is concerned.
 */
#include "Export/ExportRoadNames/RoadNameClusterBuilder.h"

#include <algorithm>
#include <cstring>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrativeCluster.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbPhonemData.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "Export/Common/QVFBlockExporter.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBStorageRoadName.h"

using BM = BitMaskAccessor;

namespace {

constexpr uint32_t kMaxListCount = 254;
// Offsets are stored in 16 bits, both in the cluster and inside a record, so whatever an offset
// points to must start at or below this position.
constexpr uint32_t kMaxPosition = 0xFFFF;
// Unit byte of a record without a smallest unit; it leaves slots 0 to 254 for real ones.
constexpr uint8_t kNoUnit = 0xFF;
constexpr uint8_t kNoDirection = 4;
constexpr uint8_t kLanguages = 42; // internal codes with an on-board code

std::string EdgeName(uint32_t edge)
{
    return "routing edge " + std::to_string(edge);
}

} // namespace

bool RoadNameRecords::Edge(const dbReference<DbRoutingEdge>& ref, DbRoutingEdge& edge) const
{
    // The two fields of a routing edge the road names read.
    static const dbFieldSet<DbRoutingEdge> kEdgeFields{"m_houseNumbers", "m_roadName"};
    return load(ref, edge, kEdgeFields);
}

bool RoadNameRecords::RoadName(const dbReference<DbRoadName>& ref, DbRoadName& record) const
{
    return load(ref, record);
}

bool RoadNameRecords::Street(const dbReference<DbStreet>& ref, DbStreet& street) const
{
    static const dbFieldSet<DbStreet> kUnit{"m_smallestUnit"};
    return load(ref, street, kUnit);
}

bool RoadNameRecords::String(const dbReference<DbString>& ref, DbString& text) const
{
    return load(ref, text);
}

// The function-local static is built on first use and lives until the program ends, so the
// reference returned stays valid for every builder.
const RoadNameRecords& RoadNameRecords::Database()
{
    static const RoadNameRecords loads;
    return loads;
}

RoadNameClusterBuilder::RoadNameClusterBuilder(const DbRoutingCluster& cluster, uint8_t defaultLanguage,
                                               const RoadNameRecords* records, Lookups* lookups)
    : m_cluster(cluster), m_defaultLanguage(defaultLanguage),
      m_records(records != nullptr ? *records : RoadNameRecords::Database()),
      m_lookups(lookups != nullptr ? *lookups : m_ownLookups)
{
}

// Bits 0-4 hold the type, bit 5 says that a direction follows, bits 6-7 hold the direction. Type 3
// with direction 2 gives 0x03 | 0x20 | 0x80 = 0xA3; with direction 4 (none) it gives 0x03. Bit 5
// is what tells direction 0 from no direction.
bool RoadNameClusterBuilder::RouteInfo(uint8_t type, uint8_t direction, uint8_t& info)
{
    info = 0;
    if (type > 31 || direction > kNoDirection)
        return false;
    info = uint8_t(type | (direction == kNoDirection ? 0 : 0x20 | (direction << 6)));
    return true;
}

// Bit 0 is the direction, bits 1-2 the kind, bit 3 the text type. The first attribute that is set
// decides the kind, so a route wins over an exit number; kind 0 also stands for a post with none
// of the four. An exit number with m_directionAB and text type 1 gives 0x01 | 0x02 | 0x08 = 0x0B.
uint8_t RoadNameClusterBuilder::SignPostInfo(const DbRoadName::SignPostAttribute& a)
{
    const uint8_t kind = a.m_isRoute ? 0 : a.m_isExitNumber ? 1 : a.m_isOfficialName ? 2 : a.m_isCompassDirection ? 3 : 0;
    return uint8_t((a.m_directionAB ? 1 : 0) | (kind << 1) | (a.m_signTextType == 1 ? 0x08 : 0));
}

bool RoadNameClusterBuilder::LoadName(const dbReference<DbString>& ref, Name& out, std::string& reason)
{
    // Only names read completely, phoneme included, enter the cache, so a hit needs no further
    // check and a failed name is tried again on its next use.
    const auto known = m_lookups.names.find(ref.getOid());
    if (known != m_lookups.names.end()) {
        out = known->second;
        return true;
    }
    DbString s;
    if (ref.isNull() || !m_records.String(ref, s)) {
        reason = "name " + std::to_string(ref.getOid()) + " cannot be read";
        return false;
    }
    out = Name();
    out.text = s.m_text;
    out.language = s.m_languageCode;
    if (!s.m_phonem.isNull()) {
        DbPhonemData p;
        if (!load(s.m_phonem, p)) {
            reason = "phoneme of name \"" + s.m_text + "\" cannot be read";
            return false;
        }
        out.hasPhoneme = true;
        out.phoneme = p.m_phonem;
    }
    m_lookups.names.emplace(ref.getOid(), out);
    return true;
}

// Packs the low 16 bits of the administrative cluster's id above the unit's index in its area:
// cluster id 5 and index 12 give 0x0005000C. An index beyond 16 bits is refused because it would
// run into the cluster id.
bool RoadNameClusterBuilder::UnitValue(const dbReference<DbSmallestUnit>& unit, uint32_t& value, std::string& reason)
{
    const auto known = m_lookups.values.find(unit.getOid());
    if (known != m_lookups.values.end()) {
        value = known->second;
        return true;
    }
    const std::string name = "smallest unit " + std::to_string(unit.getOid());
    DbSmallestUnit u;
    DbAdministrative a;
    DbAdministrativeCluster cluster;
    if (!load(unit, u) || !load(u.m_administrative, a)) {
        reason = name + " or its area cannot be read";
        return false;
    }
    if (a.m_administrativeCluster.isNull() || !load(a.m_administrativeCluster, cluster)) {
        reason = name + ": its area has no administrative cluster";
        return false;
    }
    const int32_t index = DbAdministrative::GetSmallestUnitIndex(u.m_administrative, unit);
    if (index < 0) {
        reason = name + " is missing from its order-8 area";
        return false;
    }
    if (index > 0xFFFF) {
        reason = name + ": index " + std::to_string(index) + " in its order-8 area beyond 16 bits";
        return false;
    }
    value = (uint32_t(cluster.m_clusterId & 0xFFFF) << 16) | uint32_t(index);
    m_lookups.values.emplace(unit.getOid(), value);
    return true;
}

// Fills the content of one edge from its road name: texts resolved, route numbers sorted, sign
// posts freed of repeats, the smallest unit looked up. On failure the content may be half filled,
// and the caller has to give up the cluster.
bool RoadNameClusterBuilder::LoadRoadName(uint32_t edge, const dbReference<DbRoadName>& ref, Content& c,
                                          std::string& reason)
{
    c = Content();
    c.present = true;
    if (!m_records.RoadName(ref, c.record)) {
        reason = EdgeName(edge) + ": road name " + std::to_string(ref.getOid()) + " cannot be read";
        return false;
    }
    const DbRoadName& r = c.record;
    auto list = [&](const dbArray<dbReference<DbString>>& refs, std::vector<Name>& out, const char* what) {
        for (const auto& s : refs) {
            Name n;
            if (!LoadName(s, n, reason)) {
                reason = EdgeName(edge) + ", " + what + ": " + reason;
                return false;
            }
            out.push_back(n);
        }
        return true;
    };
    std::vector<Name> routes, signPosts;
    if (!list(r.m_officialNames, c.official, "official names") ||
        !list(r.m_alternateNames, c.alternate, "alternate names") ||
        !list(r.m_routeNumberNames, routes, "route numbers") || !list(r.m_signPosts, signPosts, "sign posts"))
        return false;
    // Route numbers by ascending type, their directions moved along.
    if (r.m_routeNumberTypes.size() != routes.size() || r.m_routeNumberCompassDirections.size() != routes.size()) {
        // Names, types and directions are parallel lists joined by index, so unequal lengths would
        // pair a number with the wrong type or read past an end.
        reason = EdgeName(edge) + ": route-number types or directions do not match the route-number names";
        return false;
    }
    std::vector<uint8_t> types(r.m_routeNumberTypes.begin(), r.m_routeNumberTypes.end());
    std::vector<uint8_t> directions(r.m_routeNumberCompassDirections.begin(), r.m_routeNumberCompassDirections.end());
    // The exchange is not stable: routes A, B, C with types 2, 2, 1 come out as C, B, A. Another
    // sort could order equal types differently and so change the bytes written.
    for (size_t i = 0; i < routes.size(); ++i)
        for (size_t j = i + 1; j < routes.size(); ++j)
            if (types[j] < types[i]) {
                std::swap(types[i], types[j]);
                std::swap(directions[i], directions[j]);
                std::swap(routes[i], routes[j]);
            }
    for (size_t i = 0; i < routes.size(); ++i) {
        uint8_t info = 0;
        if (!RouteInfo(types[i], directions[i], info)) {
            reason = EdgeName(edge) + ", route number \"" + routes[i].text + "\": type " + std::to_string(types[i]) +
                     " or direction " + std::to_string(directions[i]) + " beyond its bits";
            return false;
        }
        c.routeInfo.push_back(info);
    }
    c.routes = routes;
    // Sign posts, each text and attribute once.
    if (r.m_signPostAttributes.size() != signPosts.size()) {
        reason = EdgeName(edge) + ": sign-post attributes do not match the sign posts";
        return false;
    }
    // Holds indices into the unfiltered list, since the attributes are still addressed by the old
    // positions. The full attributes are compared, not the packed info byte, so posts with equal
    // text and different attributes all stay. Language and phoneme are not compared; the first
    // post's are kept.
    std::vector<size_t> kept;
    for (size_t i = 0; i < signPosts.size(); ++i) {
        bool seen = false;
        for (size_t k : kept)
            seen = seen || (signPosts[k].text == signPosts[i].text && r.m_signPostAttributes[k] == r.m_signPostAttributes[i]);
        if (seen)
            continue;
        kept.push_back(i);
        c.signPosts.push_back(signPosts[i]);
        c.signPostInfo.push_back(SignPostInfo(r.m_signPostAttributes[i]));
    }
    // A record has room for one additional text, so just the first entry is used, and a null first
    // entry counts as none.
    if (!r.m_additionalInfo.empty() && !r.m_additionalInfo[0].isNull()) {
        c.hasAdditional = true;
        if (!LoadName(r.m_additionalInfo[0], c.additional, reason)) {
            reason = EdgeName(edge) + ", additional information: " + reason;
            return false;
        }
    }
    if (!r.m_exitNumber.isNull()) {
        c.hasExit = true;
        if (!LoadName(r.m_exitNumber, c.exit, reason)) {
            reason = EdgeName(edge) + ", exit number: " + reason;
            return false;
        }
    }
    const dbReference<DbSmallestUnit> unit = FirstSmallestUnit(r);
    // The unit is kept in three forms: the reference decides in Encode whether two records may be
    // shared, the id is the key of the unit's slot, and the value is what goes into the cluster.
    c.unit = unit;
    if (!unit.isNull()) {
        c.hasUnit = true;
        c.unitId = uint32_t(unit.getOid());
        if (!UnitValue(unit, c.unitValue, reason)) {
            reason = EdgeName(edge) + ", " + reason;
            return false;
        }
    }
    return true;
}

// A road name with streets takes its unit from the first street alone; m_smallestUnits counts only
// when there are no streets. A street that cannot be read yields a null unit, and that result is
// cached as well, so the street is not read again.
dbReference<DbSmallestUnit> RoadNameClusterBuilder::FirstSmallestUnit(const DbRoadName& name)
{
    if (name.m_streets.empty())
        return name.m_smallestUnits.empty() ? dbReference<DbSmallestUnit>() : name.m_smallestUnits[0];
    const dbReference<DbStreet>& street = name.m_streets[0];
    const auto known = m_lookups.streetUnits.find(street.getOid());
    if (known != m_lookups.streetUnits.end())
        return known->second;
    DbStreet s;
    dbReference<DbSmallestUnit> unit;
    if (m_records.Street(street, s))
        unit = s.m_smallestUnit;
    m_lookups.streetUnits.emplace(street.getOid(), unit);
    return unit;
}

bool RoadNameClusterBuilder::Load(const RoadNameEdgeCheck* check, std::string& reason)
{
    const uint32_t edges = uint32_t(m_cluster.m_routingEdges.size());
    // Both lists get one entry per edge before any early return, so Encode can still write an
    // empty record for each edge when there is nothing to load.
    m_edges.assign(edges, Content());
    m_ranges.assign(edges, HouseNumberExporter::EdgeRanges());
    if (check != nullptr && check->missing) {
        reason = EdgeName(uint32_t(check->edge)) + " cannot be read";
        return false;
    }
    if (check != nullptr && check->edge < 0)
        return true; // no edge has a road name or house numbers
    for (uint32_t j = 0; j < edges; ++j) {
        const auto& ref = m_cluster.m_routingEdges[j];
        DbRoutingEdge e;
        if (!m_records.Edge(ref, e)) {
            reason = EdgeName(j) + " cannot be read";
            return false;
        }
        m_ranges[j] = HouseNumberExporter::Usable(e, uint32_t(ref.getOid()));
        // An edge without a road name keeps its default content, which counts as not present and
        // later becomes the empty record.
        if (!e.m_roadName.isNull() && !LoadRoadName(j, e.m_roadName, m_edges[j], reason))
            return false;
    }
    return true;
}

// Leaves the output untouched when the code has no on-board counterpart. Code 0 maps to 0 without
// a lookup; the others also depend on the cluster's country.
bool RoadNameClusterBuilder::OnBLanguage(uint8_t internal, uint8_t& onb) const
{
    if (internal >= kLanguages)
        return false;
    onb = internal == 0 ? 0 : RegionalSettingsManagerFI::GetOnBLanguageCode(internal, m_cluster.m_countryCode);
    return true;
}

// Looks at official names, alternate names and sign posts, the lists whose entries carry a
// language. The first name met in edge order sets the cluster's language; a single name with
// another code makes every such entry store its own. Codes 5, 5, 7 therefore give the language of
// 5 and m_multi set. Without any name the default language stays.
bool RoadNameClusterBuilder::ScanLanguages(std::string& reason)
{
    bool seen = false;
    uint8_t reference = 0;
    m_multi = m_phonemes = false;
    for (const Content& c : m_edges) {
        if (!c.present)
            continue;
        for (const std::vector<Name>* list : {&c.official, &c.alternate, &c.signPosts})
            for (const Name& n : *list) {
                if (!seen) {
                    seen = true;
                    reference = n.language;
                } else if (n.language != reference) {
                    m_multi = true;
                }
                m_phonemes = m_phonemes || n.hasPhoneme;
            }
    }
    m_language = m_defaultLanguage;
    if (seen && !OnBLanguage(reference, m_language)) {
        reason = "language code " + std::to_string(reference) + " of the cluster's first name has no on-board code";
        return false;
    }
    return true;
}

bool RoadNameClusterBuilder::WriteEntry(const Name& n, bool withLanguage, std::vector<uint8_t>& rec,
                                        std::string& reason) const
{
    // Texts are stored zero-terminated, so a zero byte inside one would end it early and shift
    // everything read after it.
    if (n.text.find('\0') != std::string::npos || n.phoneme.find('\0') != std::string::npos) {
        reason = "name \"" + std::string(n.text.c_str()) + "\" holds a zero byte";
        return false;
    }
    rec.insert(rec.end(), n.text.begin(), n.text.end());
    rec.push_back(0);
    if (!withLanguage)
        return true;
    uint8_t onb = 0;
    if (m_multi && !OnBLanguage(n.language, onb)) {
        reason = "name \"" + n.text + "\": language code " + std::to_string(n.language) + " has no on-board code";
        return false;
    }
    if (m_multi)
        rec.push_back(onb);
    // Once any name of the cluster has a phoneme, each entry carries the field, and a name without
    // one writes just the terminator. "Ab" without a phoneme in a cluster with several languages
    // becomes 41 62 00, the language byte, 00.
    if (m_phonemes) {
        rec.insert(rec.end(), n.phoneme.begin(), n.phoneme.end());
        rec.push_back(0);
    }
    return true;
}

// Record layout: flags, unit byte, one 16-bit offset per optional part present, the official
// names, then the parts in flag order. Offsets count from the record's own start, so equal
// contents give equal bytes wherever the record lies, which Encode needs to share records.
bool RoadNameClusterBuilder::WriteRecord(uint32_t edge, const Content& c, std::vector<uint8_t>& rec,
                                         std::string& reason) const
{
    rec.clear();
    if (!c.present) {
        // No flags, no unit and an official-name count of zero.
        rec = {0x00, kNoUnit, 0x00};
        return true;
    }
    // The index here is the flag bit, and it also fixes the order of the offsets. Routes plus an
    // exit number give flags 0x12 and two offsets, so the official names start at byte 2 + 2 * 2 =
    // 6.
    const bool parts[5] = {!c.alternate.empty(), !c.routes.empty(), !c.signPosts.empty(), c.hasAdditional,
                           c.hasExit};
    uint8_t flags = 0;
    uint32_t slots = 0;
    for (int b = 0; b < 5; ++b)
        if (parts[b]) {
            flags = uint8_t(flags | (1u << b));
            ++slots;
        }
    uint8_t unit = kNoUnit;
    if (c.hasUnit) {
        const auto slot = m_unitSlot.find(c.unitId);
        // Slots were handed out by Encode before the first record is written. Slot 255 would read
        // as "no unit", so a cluster with more than 255 different units fails here.
        if (slot == m_unitSlot.end() || slot->second >= kNoUnit) {
            reason = EdgeName(edge) + ": smallest-unit index beyond 254";
            return false;
        }
        unit = uint8_t(slot->second);
    }
    rec = {flags, unit};
    rec.resize(2 + 2 * slots, 0);
    uint32_t slot = 0;
    // Stores the record's present size as the start of the part about to be written. Each call
    // uses up the next offset, so it must run just before its part's bytes are appended, and in
    // flag order.
    auto part = [&](const char* what) {
        if (rec.size() > kMaxPosition) {
            reason = EdgeName(edge) + ": " + what + " starts past 65,535 bytes";
            return false;
        }
        BM::SetU16(&rec[2 + 2 * slot++], int64_t(rec.size()));
        return true;
    };
    auto list = [&](const std::vector<Name>& names, const std::vector<uint8_t>* info, bool languages,
                    const char* what) {
        if (names.size() > kMaxListCount) {
            reason = EdgeName(edge) + ": " + std::to_string(names.size()) + " names in the " + what + " list";
            return false;
        }
        // The info bytes of all entries stand together between the count and the first text.
        rec.push_back(uint8_t(names.size()));
        if (info != nullptr)
            rec.insert(rec.end(), info->begin(), info->end());
        for (const Name& n : names)
            if (!WriteEntry(n, languages, rec, reason)) {
                reason = EdgeName(edge) + ", " + what + ": " + reason;
                return false;
            }
        return true;
    };
    if (!list(c.official, nullptr, true, "official-name"))
        return false;
    // The && matters: part must note the start before list appends anything.
    if (parts[0] && !(part("alternate-name list") && list(c.alternate, nullptr, true, "alternate-name")))
        return false;
    if (parts[1] && !(part("route-number list") && list(c.routes, &c.routeInfo, false, "route-number")))
        return false;
    if (parts[2] && !(part("sign-post list") && list(c.signPosts, &c.signPostInfo, true, "sign-post")))
        return false;
    // Single texts have neither a count nor a language or phoneme.
    auto single = [&](const Name& n, const char* what) {
        if (!part(what))
            return false;
        if (!WriteEntry(n, false, rec, reason)) {
            reason = EdgeName(edge) + ", " + what + ": " + reason;
            return false;
        }
        return true;
    };
    if (parts[3] && !single(c.additional, "additional information"))
        return false;
    if (parts[4] && !single(c.exit, "exit number"))
        return false;
    return true;
}

bool RoadNameClusterBuilder::Encode(std::vector<uint8_t>& out, std::string& reason)
{
    const uint32_t edges = uint32_t(m_edges.size());
    m_counts = Counts();
    // Smallest-unit references of the road names' first units, each once, in edge order.
    m_units.clear();
    m_unitSlot.clear();
    for (const Content& c : m_edges)
        if (c.present && c.hasUnit && m_unitSlot.emplace(c.unitId, uint32_t(m_units.size())).second)
            m_units.push_back(c.unitValue);
    // Must run before any record is written: WriteEntry decides by its results which fields an
    // entry has.
    if (!ScanLanguages(reason))
        return false;
    m_counts.multiLanguage = m_multi;

    std::vector<uint8_t> part;
    // Built early but appended last, since its start is known only after all records are placed.
    HouseNumberExporter houseNumbers(m_ranges, part);
    if (!houseNumbers.Ok()) {
        reason = houseNumbers.Failure();
        return false;
    }
    m_counts.houseNumbers = houseNumbers.GetCounts();

    const uint32_t n = uint32_t(m_units.size());
    // The offset table follows the 7-byte head directly when there are no units. Otherwise the
    // unit values come first and four further bytes stay zero: two units lie at 7 and 11, and the
    // table starts at 7 + 8 + 4 = 19.
    const uint32_t table = n == 0 ? 7 : 11 + 4 * n;
    out.assign(table + 2 * edges, 0);
    out[0] = m_cluster.m_countryCode;
    out[3] = uint8_t((m_multi ? 0x01 : 0) | (m_phonemes ? 0x04 : 0));
    out[4] = m_language;
    BM::SetU16(&out[5], n);
    for (uint32_t i = 0; i < n; ++i)
        BM::SetU32(&out[7 + 4 * i], m_units[i]);
    // Records in order of first use; an edge takes an earlier record of the same name and bytes.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> written; // edge of first use, bytes
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> recordAt;
    std::vector<uint8_t> rec;
    for (uint32_t j = 0; j < edges; ++j) {
        if (!WriteRecord(j, m_edges[j], rec, reason))
            return false;
        int32_t shared = -1;
        // Edges without a road name do not look for a shared record; each writes its own three
        // bytes.
        if (m_edges[j].present)
            for (size_t k = 0; k < written.size() && shared < 0; ++k) {
                // Equal bytes are not enough to share: the unit reference and the name lists of
                // the database records must agree as well.
                const Content& other = m_edges[written[k].first];
                // DbRoadName::IsSameName, the first units as read before.
                if (other.present && written[k].second == rec && other.unit == m_edges[j].unit &&
                    other.record.HasSameNameLists(m_edges[j].record))
                    shared = int32_t(k);
            }
        if (shared >= 0) {
            recordAt.push_back(offsets[size_t(shared)]);
            continue;
        }
        // Limits where a record starts, not where it ends. The check after the loop then covers
        // the end of the last record, because the house-number part begins there.
        if (out.size() > kMaxPosition) {
            reason = EdgeName(j) + ": its record starts past 65,535 bytes";
            return false;
        }
        offsets.push_back(uint32_t(out.size()));
        recordAt.push_back(uint32_t(out.size()));
        m_counts.recordSizes.push_back(uint32_t(rec.size()));
        out.insert(out.end(), rec.begin(), rec.end());
        written.emplace_back(j, rec);
    }
    if (out.size() > kMaxPosition) {
        reason = "the house-number part starts past 65,535 bytes";
        return false;
    }
    const uint32_t house = uint32_t(out.size());
    out.insert(out.end(), part.begin(), part.end());
    for (uint32_t j = 0; j < edges; ++j) {
        // The table is filled only now because every record's position is known; edges sharing a
        // record get the same offset.
        BM::SetU16(&out[table + 2 * j], recordAt[j]);
        if (BM::GetU16(&out[table + 2 * j]) != recordAt[j]) {
            reason = EdgeName(j) + ": record offset does not read back";
            return false;
        }
    }
    BM::SetU16(&out[1], house);
    return true;
}

// Compares one edge with what the on-board accessors return, so a mistake in the layout shows up
// even though the writer was consistent with itself. Needs m_language, m_multi and m_phonemes as
// Encode left them.
bool RoadNameClusterBuilder::CheckRecord(uint32_t edge, const std::vector<uint8_t>& bytes, const Content& c,
                                         std::string& reason) const
{
    namespace R = OnBStorageRoadName;
    OnBStorageRoadNameRef ref;
    auto fail = [&](const std::string& field) {
        reason = EdgeName(edge) + ": " + field + " does not read back";
        return false;
    };
    if (!OnBStorageRoadNameCluster::GetRoadName(bytes.data(), uint32_t(bytes.size()), edge, ref))
        return fail("record position");
    if (ref.m_clusterByte != m_cluster.m_countryCode)
        return fail("country code");
    const uint8_t flags = bytes[ref.m_recordPos];
    // Built from the accessors' own flag constants rather than the writer's bit numbers, so the
    // two definitions are checked against each other.
    const uint8_t expectedFlags =
        !c.present ? 0
                   : uint8_t((c.alternate.empty() ? 0 : R::kPartA) | (c.routes.empty() ? 0 : R::kPartB) |
                             (c.signPosts.empty() ? 0 : R::kPartC) | (c.hasAdditional ? R::kReferencedText : 0) |
                             (c.hasExit ? R::kTwoBytes : 0));
    if (flags != expectedFlags)
        return fail("flags");
    uint16_t high = 0, low = 0;
    const bool hasValue = R::GetValue(ref, high, low);
    if (hasValue != c.hasUnit || (hasValue && ((uint32_t(high) << 16) | low) != c.unitValue))
        return fail("smallest-unit reference");
    // With one language in the cluster, entries store none and must read back as the language in
    // the head; otherwise each name's own mapped code is expected. Phonemes are compared only if
    // the cluster stores them.
    auto entry = [&](const OnBRoadNameText& t, const Name& n) {
        uint8_t language = m_language;
        if (m_multi)
            OnBLanguage(n.language, language);
        return n.text == t.m_text && t.m_byte == language && (!m_phonemes || n.phoneme == t.m_second);
    };
    if (R::GetNameCount(ref) != c.official.size())
        return fail("official-name count");
    for (uint32_t i = 0; i < c.official.size(); ++i) {
        OnBRoadNameText t;
        if (!R::GetName(ref, i, t) || !entry(t, c.official[i]))
            return fail("official name " + std::to_string(i));
    }
    if (!c.alternate.empty()) {
        if (R::GetPartACount(ref) != c.alternate.size())
            return fail("alternate-name count");
        for (uint32_t i = 0; i < c.alternate.size(); ++i) {
            OnBRoadNameText t;
            if (!R::GetPartAText(ref, i, t) || !entry(t, c.alternate[i]))
                return fail("alternate name " + std::to_string(i));
        }
    }
    if (!c.routes.empty()) {
        if (R::GetPartBCount(ref) != c.routes.size())
            return fail("route-number count");
        for (uint32_t i = 0; i < c.routes.size(); ++i) {
            uint8_t info = 0;
            const char* text = "";
            if (!R::GetPartBEntry(ref, i, info, text) || info != c.routeInfo[i] || c.routes[i].text != text)
                return fail("route number " + std::to_string(i));
        }
    }
    if (!c.signPosts.empty()) {
        if (R::GetPartCCount(ref) != c.signPosts.size())
            return fail("sign-post count");
        for (uint32_t i = 0; i < c.signPosts.size(); ++i) {
            uint8_t info = 0;
            OnBRoadNameText t;
            if (!R::GetPartCEntry(ref, i, info, t) || info != c.signPostInfo[i] || !entry(t, c.signPosts[i]))
                return fail("sign post " + std::to_string(i));
        }
    }
    // This text and the exit number were written without language or phoneme, so the text is all
    // there is to compare.
    if (c.hasAdditional && c.additional.text != R::GetReferencedText(ref))
        return fail("additional information");
    if (c.hasExit && c.exit.text != R::GetTwoBytesText(ref))
        return fail("exit number");
    return true;
}

bool RoadNameClusterBuilder::Verify(const std::vector<uint8_t>& bytes, std::string& reason) const
{
    // The head fills bytes 0 to 6, and anything shorter is refused before an accessor is called.
    if (bytes.size() < 7) {
        reason = "cluster shorter than its head";
        return false;
    }
    for (uint32_t j = 0; j < m_edges.size(); ++j)
        if (!CheckRecord(j, bytes, m_edges[j], reason))
            return false;
    // House numbers come last and are checked against the ranges Load kept, so ranges left out
    // there are not expected here.
    return HouseNumberExporter::VerifyCluster(m_ranges, bytes, reason);
}
