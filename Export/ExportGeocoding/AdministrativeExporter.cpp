/*
 * Turns areas and their smallest units from the database into the byte records, street indexes and
 * name lists that the cluster writer later joins. The exporter for each sort of area loads its
 * area first, then writes header, optional rectangle, optional unit table or references, and
 * names, in that order, and reads most of it back before it reports success. Units are written on
 * the way and add their streets to an item list, from which the street index is built afterwards.
 * A failure at any step returns false with a text in reason, and the output vectors may then be
 * partly filled.
 */
#include "Export/ExportGeocoding/AdministrativeExporter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrativeCluster.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbOrder8.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Export/Common/QVFOffsetArrayExporter.h"
#include "Export/Common/QVFSection.h"
#include "Export/Common/VariableKeyLengthIndexBuilder.h"
#include "Export/ExportGeocoding/StreetExporter.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBGeocodingRecords.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexResolver.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBRecordUtilities.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBStreetIndexDataNode.h"
#include "VyCommon/XLogger.h"

namespace {

constexpr uint8_t kLanguageCodes = 42; // internal language codes with an on-board code

// Fills at most two numbers into the format, each of which must be a %lld. A format with one
// conversion ignores b, and a result beyond 159 characters is cut.
std::string Text(const char* format, long long a, long long b = 0)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

// Returns false so that a caller can set the reason and leave in one statement. The text is
// complete before reason is overwritten, so it may itself be built from the old reason.
bool FailAdministrative(std::string& reason, const std::string& text)
{
    reason = text;
    return false;
}

// The cluster id and index of an area; both must fit 16 bits (index: maxIndex).
bool Position(const dbReference<DbAdministrative>& r, uint32_t maxIndex, uint32_t& clusterId, uint32_t& index,
              const char* what, std::string& reason)
{
    // The index starts at -1, which stands for an area that is not listed in its cluster. The
    // country case has to be settled before the lookup, since it would otherwise end in that
    // failure.
    int32_t id = 0, at = -1;
    DbAdministrative area;
    if (load(r, area) && area.IsCountry() && area.m_administrativeCluster.isNull()) {
        // A country is in no cluster (the device finds it through its country record): cluster 0
        // and the index all ones, the field's form of the lookup's -1.
        clusterId = 0;
        index = maxIndex;
        return true;
    }
    DbAdministrative::GetClusterPosition(r, id, at);
    if (at < 0)
        return FailAdministrative(reason, std::string(what) + ": not listed in its administrative cluster");
    if (id < 0 || id > 0xFFFF)
        return FailAdministrative(reason,
                                  std::string(what) + Text(": administrative cluster id %lld above 65,535", id));
    // The limit depends on the field the index goes into: a full 16-bit word, or what remains of
    // it when the kind takes the two low bits. The negative case is ruled out above, so the cast
    // keeps the value.
    if (uint32_t(at) > maxIndex)
        return FailAdministrative(reason,
                                  std::string(what) + Text(": index %lld in its cluster above %lld", at, maxIndex));
    clusterId = uint32_t(id);
    index = uint32_t(at);
    return true;
}

// Builds the index for either item type and then searches it for each name it was built from. The
// flag local must match Item, because it selects the function that measures a data node. The
// callers here skip empty lists, so that an area or unit without streets keeps an empty head and
// empty data.
template <class Item>
bool BuildIndex(const NameIndexItems<Item>& items, bool local, std::vector<uint8_t>& head, std::vector<uint8_t>& data,
                GeocodingStatistics* statistics, std::string& reason)
{
    head.clear();
    data.clear();
    std::vector<const Item*> pointers;
    pointers.reserve(items.Size());
    // The pointers refer to the elements inside items, so the list must stay unchanged until the
    // read-back below is done.
    for (const Item& item : items.Items())
        pointers.push_back(&item);
    const VariableKeyLengthIndexResult index = NameIndexBuilderMode2<Item>().Build(pointers);
    if (!index.m_ok)
        return FailAdministrative(reason, "street index: " + index.m_error);
    if (!AssembleNameIndexBlock(index.m_root, index.m_clusters, head, data))
        return FailAdministrative(reason, "street index: the data nodes cannot be counted in its offset array");
    if (statistics != nullptr) {
        // These three counts are overwritten by each index, while the values below accumulate.
        // After several indexes they describe the latest one, and AddAll follows the same rule.
        statistics->m_streetInternalNodes = index.m_counts.m_indexNodes;
        statistics->m_streetExternalNodes = index.m_counts.m_clusters;
        statistics->m_streetDataNodes = index.m_counts.m_dataNodes;
        for (const auto& cluster : index.m_clusters)
            statistics->m_streetNodeSizes.Add(int32_t(cluster.size()));
        statistics->m_streetIndexDataSize.Add(int32_t(data.size()));
        statistics->m_streetIndexBytes += head.size() + data.size();
        statistics->m_streetIncompleteTreeNodes += index.m_counts.m_indexNodes + index.m_counts.m_dataNodes;
    }
    // Every item finds exactly its own data node.
    const OnBNameIndexBlock block{head.data(), uint32_t(head.size()), data.data(), uint32_t(data.size())};
    // The resolver has to know where a data node ends, and the two node layouts have different
    // lengths. With the wrong function the size of the hit copied below would be wrong.
    OnBNameIndexResolver resolver(local ? &OnBLocalStreetIndexDataNode::GetSize : &OnBFirstStreetIndexDataNode::GetSize);
    OnBNameIndexResolver::ExternalNodesProviderMemory provider(block);
    for (const Item* item : pointers) {
        OnBTreeSearchState state;
        const uint32_t hits = resolver.StartSearch(item->GetName(), block, provider, state);
        // One hit must be reported and one must be stored in the state. This catches a name that
        // cannot be reached as well as a search that also ends at another name's node.
        if (hits != 1 || state.GetCount() != 1)
            return FailAdministrative(reason, "street index: the name \"" + std::string(item->GetName()) +
                                                  "\" is found " + std::to_string(hits) + " times instead of once");
        const std::vector<uint8_t> node(state.GetHit(0), state.GetHit(0) + state.GetHitSize(0));
        std::string why;
        if (!item->VerifyDataNode(node, &why))
            return FailAdministrative(reason, "street index: the data node of \"" + std::string(item->GetName()) +
                                                  "\" reads back wrong: " + why);
    }
    return true;
}

} // namespace

// Merges another set of statistics into this one. A distribution missing from this list is lost in
// the merge, so a new one has to be added here. The first pair is spelled out to give the list its
// element type; the other braces convert to it.
void GeocodingStatistics::AddAll(const GeocodingStatistics& o)
{
    for (auto [mine, theirs] : {std::pair{&m_unitSizes, &o.m_unitSizes}, {&m_unitClusterRefs, &o.m_unitClusterRefs},
                                {&m_streetsPerUnit, &o.m_streetsPerUnit}, {&m_unitStreetTypes, &o.m_unitStreetTypes},
                                {&m_order8Sizes, &o.m_order8Sizes}, {&m_unitsPerOrder8, &o.m_unitsPerOrder8},
                                {&m_order8UnitTotals, &o.m_order8UnitTotals},
                                {&m_order8StreetBlocks, &o.m_order8StreetBlocks},
                                {&m_streetIndexDataSize, &o.m_streetIndexDataSize},
                                {&m_streetNodeSizes, &o.m_streetNodeSizes}, {&m_clusterSizes, &o.m_clusterSizes},
                                {&m_adminsPerCluster, &o.m_adminsPerCluster}})
        mine->AddAll(*theirs);
    m_totalUnitSize += o.m_totalUnitSize;
    m_streetIndexBytes += o.m_streetIndexBytes;
    m_streetIncompleteTreeNodes += o.m_streetIncompleteTreeNodes;
    m_clusterBytes += o.m_clusterBytes;
    m_leftOutNameKeys += o.m_leftOutNameKeys;
    // The node counts are those of the latest index, so they are taken over rather than summed,
    // and only if the other side built an index at all. If this side has 5 internal nodes and the
    // other built nothing, the 5 stays instead of becoming 0.
    if (o.m_streetIndexDataSize.GetCount() != 0) {
        m_streetInternalNodes = o.m_streetInternalNodes;
        m_streetExternalNodes = o.m_streetExternalNodes;
        m_streetDataNodes = o.m_streetDataNodes;
    }
}

void ReportLeftOutNameKey(GeocodingStatistics* statistics, const std::string& where, const std::string& name,
                          size_t bytes, const char* index)
{
    // The log shows at most 40 bytes of the name: one of 55 bytes appears as its first 40 followed
    // by three dots. The full key length is logged separately.
    const size_t shown = std::min<size_t>(name.size(), 40);
    XLogger::Instance()->Log(XLOG_USER,
                             "Warning: %s \"%s%s\": a search key of %llu bytes is longer than a name-index key may "
                             "be (%u bytes); the key is left out of the %s",
                             where.c_str(), name.substr(0, shown).c_str(), shown < name.size() ? "..." : "",
                             static_cast<unsigned long long>(bytes), VariableKeyLengthTree::kMaxNameLength, index);
    // The warning is logged in either case; without statistics it is just not counted.
    if (statistics != nullptr)
        ++statistics->m_leftOutNameKeys;
}

// ---- SmallestUnitExporter --------------------------------------------------------------------

bool SmallestUnitExporter::Export(std::vector<uint8_t>& record, NameIndexItems<StreetIndexItem>& items,
                                  NameIndexItems<LocalStreetIndexItem>& local, std::string& reason)
{
    // Writes one unit. The list items is shared with the area's other units and keeps growing,
    // while local belongs to this unit alone and is turned into the unit's own index by the
    // caller.
    record.clear();
    DbSmallestUnit unit;
    if (m_unit.isNull() || !load(m_unit, unit))
        return FailAdministrative(reason, Text("smallest unit %lld: the record is missing", m_unit.getOid()));
    const std::string what = Text("smallest unit %lld", m_unit.getOid()) + " (postal code \"" + unit.m_zip + "\")";
    if (unit.m_administrative.isNull())
        return FailAdministrative(reason, what + ": no administrative area");
    // More than 255 streets is an error and not cut short, so the whole export of the area stops
    // here.
    if (unit.m_streets.size() > kMaxStreets) {
        XLogger::Instance()->Log(XLOG_PROGRESS, "Smallestunits with more than 255 streets.");
        return FailAdministrative(reason,
                                  what + Text(": %lld streets, at most 255 fit", (long long)unit.m_streets.size()));
    }
    // The unit's object id goes in together with its position in the area.
    // GeneralAdministrativeExporter later compares the unit stored in the index entries with
    // object ids to pick out its own streets.
    StreetExporter streets(items, local, m_country.m_countryId, m_index, m_unit.getOid(), m_country.m_network);
    std::vector<uint8_t> set;
    std::string why;
    VyArray<StreetExporter::StreetData> analysed;
    streets.Analyse(unit, analysed);
    // The street set is read back against the same analysed data it was written from. The check
    // runs only if the writing succeeded, so that why holds the text of the step that failed.
    if (!streets.WriteStreetSet(analysed, set, why) || !streets.VerifyStreetSet(analysed, set, why))
        return FailAdministrative(reason, what + ": " + why);
    // Reported by the unit's own municipality (the alternative areas write its record again, quiet).
    if (m_country.m_statistics != nullptr)
        for (const StreetExporter::LeftOutKey& k : streets.GetLeftOutKeys())
            ReportLeftOutNameKey(m_country.m_statistics, what + ", street", k.street, k.bytes, "street-name indexes");
    // The street set is passed on finished, as the record only appends it behind the postal code.
    // The two counts serve the statistics alone.
    return WriteRecord(unit, set, streets.GetClusterCount(), streets.GetSizeCount(), record, reason);
}

// Lays the record out as index position of the area, room for the street-index section, postal
// code and street set. The cluster id takes bytes 0-1 and the index bytes 2-3. The section's bytes
// are left at zero here, because its offset is known only when the cluster is assembled.
bool SmallestUnitExporter::WriteRecord(const DbSmallestUnit& unit, const std::vector<uint8_t>& set,
                                       uint32_t clusterRefs, uint32_t sizeCount, std::vector<uint8_t>& record,
                                       std::string& reason)
{
    record.clear();
    const std::string what = Text("smallest unit %lld", m_unit.getOid()) + " (postal code \"" + unit.m_zip + "\")";
    if (unit.m_administrative.isNull())
        return FailAdministrative(reason, what + ": no administrative area");
    std::string why;
    uint32_t clusterId = 0, index = 0;
    // No kind is packed beside the index here, so the full 16 bits are available. A unit directly
    // below a country without a cluster gets cluster 0 and index 65,535.
    if (!Position(unit.m_administrative, 0xFFFF, clusterId, index, "the unit's area", why))
        return FailAdministrative(reason, what + ": " + why);
    if (unit.m_zip.size() > OnBZip::kMaxLength)
        return FailAdministrative(reason, what + ": the postal code is longer than 15 characters");
    // The code is handed on as a C string, which would end at the zero byte and silently lose the
    // rest.
    if (unit.m_zip.find('\0') != std::string::npos)
        return FailAdministrative(reason, what + ": the postal code holds a zero byte");
    // The record is first made long enough for the longest postal code, so that the code can be
    // written in place. It is then cut to the size really used before the street set is appended,
    // because the set has to follow directly behind the code.
    record.assign(OnBSmallestUnit::kZipPos + 1 + OnBZip::kMaxLength, 0);
    BitMaskAccessor::SetU16(record.data(), uint16_t(clusterId));
    BitMaskAccessor::SetU16(record.data() + 2, uint16_t(index));
    OnBZip zip(record.data() + OnBSmallestUnit::kZipPos);
    const uint32_t zipSize = zip.SetZipCode(unit.m_zip.c_str());
    record.resize(OnBSmallestUnit::kZipPos + zipSize);
    record.insert(record.end(), set.begin(), set.end());

    std::string back;
    // The area's position and the postal code are decoded again from the finished record. A
    // reported size of 0 counts as a failure to store the code.
    if (BitMaskAccessor::GetU16(record.data()) != clusterId || BitMaskAccessor::GetU16(record.data() + 2) != index)
        return FailAdministrative(reason, what + ": the area's position reads back wrong");
    if (zipSize == 0 || !OnBSmallestUnit::GetZipText(record.data(), uint32_t(record.size()), back) ||
        back != unit.m_zip)
        return FailAdministrative(reason, what + ": the postal code reads back as \"" + back + "\"");

    // A record above this size is only logged and still written. The hard limit is on the sum of
    // an area's unit records, checked in WriteSmallestUnitTable.
    if (record.size() > kWarnSize) {
        XLogger::Instance()->Log(
            XLOG_PROGRESS, "!!!!WARNING: SmallestGeoUnit bigger than 65535 bytes: zip id(%d) and administrative id(%d)",
            int(m_unit.getOid()), int(unit.m_administrative.getOid()));
    }
    // Counted only after the checks, so a rejected record leaves no trace in these figures.
    // Alternative areas pass no statistics and therefore do not count a unit twice.
    if (GeocodingStatistics* s = m_country.m_statistics) {
        s->m_totalUnitSize += record.size();
        s->m_unitSizes.Add(int32_t(record.size()));
        s->m_unitClusterRefs.Add(int32_t(clusterRefs));
        s->m_unitStreetTypes.Add(int32_t(sizeCount));
        // The first two bytes of the set are added up as the number of streets: 3 and 4 give 7. A
        // set too short to hold both counts as 0.
        s->m_streetsPerUnit.Add(set.size() >= 2 ? int32_t(set[0]) + set[1] : 0);
    }
    return true;
}

// ---- AdministrativeExporter ------------------------------------------------------------------

AdministrativeExporter::AdministrativeExporter(const dbReference<DbAdministrative>& area, GeoExportFlags& flags,
                                               const GeoCountryContext& country)
    : m_ref(area), m_flags(flags), m_country(country)
{
}

// Fills m_area, on which the name, header, rectangle and unit methods rely. Each exporter's Export
// therefore calls it before anything else.
bool AdministrativeExporter::Load(std::string& reason)
{
    if (m_ref.isNull() || !load(m_ref, m_area))
        return FailAdministrative(reason, Text("administrative %lld: the record is missing", m_ref.getOid()));
    return true;
}

// Used for log texts, so a missing name gives a placeholder instead of an error. NameEntries
// treats the same case as a failure.
std::string AdministrativeExporter::FirstName() const
{
    DbString s;
    if (!m_area.m_names.empty() && load(m_area.m_names[0], s))
        return s.m_text;
    return "(no name)";
}

// Works out the names as they are to be stored. WriteNames and VerifyNames both call it, so the
// block is compared with the list it was made from. With multiLanguage each text carries its
// language codes; without it the codes are dropped and the adornment is appended instead.
bool AdministrativeExporter::NameEntries(bool multiLanguage, std::vector<NameEntry>& out, std::string& reason) const
{
    out.clear();
    std::vector<DbString> names;
    for (const auto& r : m_area.m_names) {
        DbString s;
        if (!load(r, s))
            return FailAdministrative(reason, Text("names: the text record %lld is missing", r.getOid()));
        // A zero byte marks the end of a text in the name block, so a name containing one would be
        // split. The message shows the part in front of it.
        if (s.m_text.find('\0') != std::string::npos)
            return FailAdministrative(reason, "names: the text \"" + s.m_text.substr(0, s.m_text.find('\0')) +
                                                  "\" holds a zero byte");
        names.push_back(std::move(s));
    }
    if (!multiLanguage) {
        std::string suffix;
        if (m_area.m_adornment.size() > 1)
            return FailAdministrative(
                reason, Text("names: %lld adornments, at most one fits", (long long)m_area.m_adornment.size()));
        if (m_area.m_adornment.size() == 1) {
            DbString a;
            if (!load(m_area.m_adornment[0], a))
                return FailAdministrative(reason, "names: the adornment's text record is missing");
            if (a.m_text.find('\0') != std::string::npos)
                return FailAdministrative(reason, "names: the adornment holds a zero byte");
            suffix = " (" + a.m_text + ")";
        }
        // Names that differ only in their language become one entry, in the order of first
        // occurrence. With the adornment "North", the texts "Ulm", "Ulma" and "Ulm" give "Ulm
        // (North)" and "Ulma (North)".
        std::set<std::string> written;
        for (const DbString& s : names)
            if (written.insert(s.m_text).second)
                out.push_back({s.m_text + suffix, {}});
        return NoEmptyName(out, reason);
    }
    // One entry per text, the first name's text first, then in the order the texts first occur.
    std::map<std::string, size_t> slot;
    // The map leads from a text to its place in out, since the map itself is sorted and would lose
    // the order. The texts A, B, A with the codes 5, 7 and 9 give A with 5 and 9, then B with 7.
    for (const DbString& s : names) {
        if (s.m_languageCode >= kLanguageCodes)
            return FailAdministrative(
                reason, "names: \"" + s.m_text + "\"" +
                            Text(" has the language code %lld, which has no on-board code", s.m_languageCode));
        // The on-board code depends on the country as well as on the language, so the same text
        // can be stored with other codes in another country.
        uint8_t code = RegionalSettingsManagerFI::GetOnBLanguageCode(s.m_languageCode, m_country.m_countryId);
        // Codes must fit in seven bits, so that the flag for further languages, added below, has a
        // bit of its own.
        if (code > 127)
            return FailAdministrative(reason, "names: \"" + s.m_text + "\"" +
                                                  Text(" maps to the language code %lld, above 127", code));
        if (code == 0)
            code = OnBAdministrative::kNoLanguage;
        auto it = slot.find(s.m_text);
        if (it == slot.end()) {
            it = slot.emplace(s.m_text, out.size()).first;
            out.push_back({s.m_text, {}});
        }
        out[it->second].m_languages.push_back(code);
    }
    // Each code except an entry's last gets the flag that another one follows, which is how a
    // reader finds the end of the codes without a count. In the example above 5 is flagged, while
    // 9 and the single 7 are not. The flags can be set only now, when the lists are complete.
    for (NameEntry& e : out)
        for (size_t i = 0; i + 1 < e.m_languages.size(); ++i)
            e.m_languages[i] |= OnBAdministrative::kMoreLanguages;
    return NoEmptyName(out, reason);
}

// The list ends at the first empty text: an empty name would end it early and make the languages
// behind it read as the rest of the record.
bool AdministrativeExporter::NoEmptyName(const std::vector<NameEntry>& entries, std::string& reason)
{
    for (const NameEntry& e : entries)
        if (e.m_text.empty())
            return FailAdministrative(reason, "names: a name is empty, and the name list cannot hold one");
    return true;
}

// Appends to out and does not clear it, so a caller has to note the size beforehand to find the
// block again. Each entry is its text, a zero byte and its language codes, and one more zero byte
// closes the list. "Ulm" without languages takes 5 bytes: three letters, its end and the end of
// the list. A failure leaves out untouched.
bool AdministrativeExporter::WriteNames(std::vector<uint8_t>& out, bool multiLanguage, std::string& reason) const
{
    std::vector<NameEntry> entries;
    if (!NameEntries(multiLanguage, entries, reason))
        return false;
    for (const NameEntry& e : entries) {
        out.insert(out.end(), e.m_text.begin(), e.m_text.end());
        out.push_back(0);
        out.insert(out.end(), e.m_languages.begin(), e.m_languages.end());
    }
    out.push_back(0);
    return true;
}

// Decodes the block with the reader's own function and compares it with a freshly loaded list. The
// parameter multiLanguage must be the value used for writing, because the block itself does not
// say whether language codes follow the texts.
bool AdministrativeExporter::VerifyNames(const uint8_t* block, uint32_t available, bool multiLanguage,
                                         std::string& reason) const
{
    std::vector<NameEntry> entries;
    if (!NameEntries(multiLanguage, entries, reason))
        return false;
    std::vector<OnBAdministrativeName> read;
    if (!OnBAdministrative::ReadNames(block, available, multiLanguage, read))
        return FailAdministrative(reason, "names: the name block does not read back");
    if (read.size() != entries.size())
        return FailAdministrative(reason, Text("names: %lld names read back instead of %lld", (long long)read.size(),
                                               (long long)entries.size()));
    for (size_t i = 0; i < read.size(); ++i) {
        if (read[i].m_text != entries[i].m_text)
            return FailAdministrative(reason, "names: \"" + read[i].m_text + "\" read back instead of \"" +
                                                  entries[i].m_text + "\"");
        if (read[i].m_languages.size() != entries[i].m_languages.size())
            return FailAdministrative(reason, "names: the languages of \"" + read[i].m_text + "\" read back wrong");
        // The expected codes still carry the flag for further languages, while the reader returns
        // decoded ones, so the expected byte goes through the same decoding before the comparison.
        for (size_t j = 0; j < read[i].m_languages.size(); ++j)
            if (read[i].m_languages[j] != OnBAdministrative::ReadLanguage(entries[i].m_languages[j]))
                return FailAdministrative(reason, "names: the languages of \"" + read[i].m_text + "\" read back wrong");
    }
    return true;
}

// Starts the record anew, so it must be the first of the writing steps. Bytes 0-1 take the
// parent's index, with the kind in the two low bits if kindBits is set, bytes 2-3 its cluster id
// and bytes 4-11 the city centre. Bytes 12-17 stay zero until AdminClusterExporter enters the
// street-index section.
bool AdministrativeExporter::WriteHeader(std::vector<uint8_t>& record, uint8_t kind, bool kindBits, bool cityCenter,
                                         std::string& reason) const
{
    record.assign(OnBAdministrative::kHeaderSize, 0);
    uint32_t clusterId = 0, index = 0;
    // Without a parent both numbers remain 0. With kind bits the index has only 14 bits left,
    // hence the smaller limit.
    if (!m_area.m_parent.isNull() &&
        !Position(m_area.m_parent, kindBits ? kMaxParentIndex : 0xFFFF, clusterId, index, "the parent", reason))
        return false;
    // A larger kind would spill into the index bits.
    if (kind > 3)
        return FailAdministrative(reason, Text("kind %lld above 3", kind));
    // Index 5 with kind 2 becomes 5 * 4 + 2 = 22; without kind bits the word is simply 5.
    BitMaskAccessor::SetU16(record.data(), uint16_t(kindBits ? (index << 2) | kind : index));
    BitMaskAccessor::SetU16(record.data() + 2, uint16_t(clusterId));
    // The casts keep the bit pattern, so negative coordinates survive. If there is no city centre,
    // the eight bytes stay zero.
    if (cityCenter) {
        BitMaskAccessor::SetU32(record.data() + 4, uint32_t(m_area.m_cityCenter.m_x));
        BitMaskAccessor::SetU32(record.data() + 8, uint32_t(m_area.m_cityCenter.m_y));
    }
    return true;
}

// Looks the parent up again and takes the word apart the way it was packed: 22 gives kind 22 & 3 =
// 2 and index 22 >> 2 = 5. The flag kindBits must be the one given to WriteHeader.
bool AdministrativeExporter::VerifyHeader(const std::vector<uint8_t>& record, uint8_t kind, bool kindBits,
                                          std::string& reason) const
{
    uint32_t clusterId = 0, index = 0;
    if (!m_area.m_parent.isNull() &&
        !Position(m_area.m_parent, kindBits ? kMaxParentIndex : 0xFFFF, clusterId, index, "the parent", reason))
        return false;
    const uint16_t word = BitMaskAccessor::GetU16(record.data());
    if (kindBits && (word & 3) != kind)
        return FailAdministrative(reason, Text("the kind reads back as %lld instead of %lld", word & 3, kind));
    if ((kindBits ? uint32_t(word >> 2) : uint32_t(word)) != index)
        return FailAdministrative(reason, "the parent index reads back wrong");
    if (BitMaskAccessor::GetU16(record.data() + 2) != clusterId)
        return FailAdministrative(reason, "the parent cluster id reads back wrong");
    return true;
}

// Stores low x, high y, high x and low y, which is corner by corner and not all minima first. The
// 16 bytes are written in place behind the header, so the caller has to enlarge the record
// beforehand.
void AdministrativeExporter::WriteRect(std::vector<uint8_t>& record) const
{
    const dbRectangle& r = m_area.m_rect;
    uint8_t* p = record.data() + OnBAdministrative::kHeaderSize;
    BitMaskAccessor::SetI32(p, r.lowX());
    BitMaskAccessor::SetI32(p + 4, r.highY());
    BitMaskAccessor::SetI32(p + 8, r.highX());
    BitMaskAccessor::SetI32(p + 12, r.lowY());
}

// Takes the start of the record, not of the rectangle, because the reader adds the header size
// itself. The four values come back in the order in which WriteRect stored them.
bool AdministrativeExporter::VerifyRect(const std::vector<uint8_t>& record, std::string& reason) const
{
    int32_t v[4];
    OnBAdministrative::GetRect(record.data(), v);
    const dbRectangle& r = m_area.m_rect;
    if (v[0] != r.lowX() || v[1] != r.highY() || v[2] != r.highX() || v[3] != r.lowY())
        return FailAdministrative(reason, "the rectangle reads back wrong");
    return true;
}

// Writes the records of all units of the area and appends them to results, which may already hold
// units of other areas. The vector sizes is started anew and runs parallel to units, so entry i
// belongs to the unit at position i.
bool AdministrativeExporter::ExportSmallestUnits(std::vector<uint32_t>& sizes,
                                                 std::vector<SmallestUnitExporter::SmallestUnitResultData>& results,
                                                 NameIndexItems<StreetIndexItem>& items,
                                                 DbAdministrative::UnitRefs& units, std::string& reason)
{
    units.RemoveAll();
    // A municipality gathers its units in another way than other areas. Both calls fill the same
    // list, and its order decides the order of the unit table.
    if (m_area.IsOrder8())
        m_area.CollectOrder8SmallestUnits(m_ref, units);
    else
        m_area.CollectSmallestUnits(m_ref, units);
    const uint32_t count = uint32_t(units.GetSize());
    // More than 255 units is only worth a log entry; the real limit follows below.
    if (count > 255)
        XLogger::Instance()->Log(XLOG_ADDRESS_EXPORT, "Administrative with %i Smallest units: id(%llu)", int(count),
                                 static_cast<unsigned long long>(m_ref.getOid()));
    if (count > kMaxUnits)
        return FailAdministrative(reason, Text("%lld smallest units, at most 65,535 fit", count));
    sizes.assign(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        SmallestUnitExporter::SmallestUnitResultData result;
        NameIndexItems<LocalStreetIndexItem> local;
        SmallestUnitExporter unit(i, units.GetAt(int(i)), m_country);
        if (!unit.Export(result.m_record, items, local, reason))
            return false;
        // A unit without local streets keeps an empty head and empty data, which later becomes a
        // section of offset 0 and length 0.
        if (local.Size() != 0 &&
            !BuildLocalStreetIndex(local, result.m_head, result.m_data, m_country.m_statistics, reason))
            return FailAdministrative(reason, Text("smallest unit %lld: ", units.GetAt(int(i)).getOid()) + reason);
        // The size has to be taken before the result is moved away. In the same way local is moved
        // only after the index has been built from it.
        sizes[i] = uint32_t(result.m_record.size());
        result.m_local = std::move(local);
        results.push_back(std::move(result));
    }
    return true;
}

// Turns the record sizes into the table that locates each unit's record, so sizes must be in the
// order in which the records are stored. The sum is kept in 64 bits so that it cannot wrap before
// it is compared with the 24-bit limit.
bool AdministrativeExporter::WriteSmallestUnitTable(const std::vector<uint32_t>& sizes, std::vector<uint8_t>& out,
                                                    std::string& reason)
{
    uint64_t total = 0;
    for (uint32_t s : sizes)
        total += s;
    if (total > QVFOffsetArrayExporter::kMaxEntry24)
        return FailAdministrative(
            reason,
            Text("the unit records take %lld bytes, the unit table counts at most 16,777,215", (long long)total));
    if (sizes.size() > 0xFFFF)
        return FailAdministrative(reason, Text("%lld smallest units, at most 65,535 fit", (long long)sizes.size()));
    if (!QVFOffsetArrayExporter::Export(0, sizes, false, out))
        return FailAdministrative(reason, "the unit table does not read back");
    return true;
}

// Index over the streets of a whole area, whose items may refer to several units. It shares its
// building and read-back with the local variant and differs in the data-node layout.
bool AdministrativeExporter::BuildStreetIndex(const NameIndexItems<StreetIndexItem>& items, std::vector<uint8_t>& head,
                                              std::vector<uint8_t>& data, GeocodingStatistics* statistics,
                                              std::string& reason)
{
    return BuildIndex(items, false, head, data, statistics, reason);
}

// Index over the streets of a single unit, called once for each unit that has local items.
bool AdministrativeExporter::BuildLocalStreetIndex(const NameIndexItems<LocalStreetIndexItem>& items,
                                                   std::vector<uint8_t>& head, std::vector<uint8_t>& data,
                                                   GeocodingStatistics* statistics, std::string& reason)
{
    return BuildIndex(items, true, head, data, statistics, reason);
}

// ---- Order8Exporter --------------------------------------------------------------------------

bool Order8Exporter::Export(std::vector<uint8_t>& record, std::vector<uint8_t>& head, std::vector<uint8_t>& data,
                            std::vector<SmallestUnitExporter::SmallestUnitResultData>& results,
                            NameIndexItems<StreetIndexItem>& items, bool buildIndex, std::string& reason)
{
    // The steps depend on one another: the unit records give the sizes for the unit table and fill
    // the list for the street index, and the record itself is begun only after both.
    if (!Load(reason))
        return false;
    if (!m_area.IsOrder8())
        return FailAdministrative(reason, "not a municipality (no order-8 record)");
    // The order-8 record is loaded only to make sure that it exists; no value of it is used here.
    DbOrder8 order8;
    if (!load(m_area.m_order8, order8))
        return FailAdministrative(reason, Text("the order-8 record %lld is missing", m_area.m_order8.getOid()));

    std::vector<uint32_t> sizes;
    // The unit list is kept in the member m_units, so it remains available after the export.
    if (!ExportSmallestUnits(sizes, results, items, m_units, reason))
        return false;
    uint64_t unitTotal = 0;
    for (uint32_t s : sizes)
        unitTotal += s;
    head.clear();
    data.clear();
    // The index covers everything in items, including what the caller had put there before this
    // municipality. A municipality without streets is only logged and keeps an empty head and
    // empty data.
    if (buildIndex && items.Size() != 0) {
        if (!BuildStreetIndex(items, head, data, m_country.m_statistics, reason))
            return false;
    } else if (buildIndex) {
        XLogger::Instance()->Log(XLOG_PROGRESS, "Order8 %s has no streets.", FirstName().c_str());
    }

    if (!WriteHeader(record, OnBAdministrative::kKindOrder8, true, true, reason))
        return false;
    // Extends the header up to the unit table, which makes room for the rectangle. WriteRect would
    // otherwise write beyond the end of the record.
    record.resize(OnBAdministrative::kUnitTablePos, 0);
    WriteRect(record);
    std::vector<uint8_t> table;
    if (!WriteSmallestUnitTable(sizes, table, reason))
        return false;
    record.insert(record.end(), table.begin(), table.end());
    // The unit table varies in length with the number of units, so the start of the names has to
    // be remembered for the read-back.
    const uint32_t namesAt = uint32_t(record.size());
    if (!WriteNames(record, m_flags.m_multiLanguage != 0, reason))
        return false;

    if (!VerifyHeader(record, OnBAdministrative::kKindOrder8, true, reason) || !VerifyRect(record, reason))
        return false;
    // The unit table begins with its count in 16 bits, directly behind the rectangle.
    if (BitMaskAccessor::GetU16(record.data() + OnBAdministrative::kUnitTablePos) != sizes.size())
        return FailAdministrative(reason, "the unit count reads back wrong");
    if (!VerifyNames(record.data() + namesAt, uint32_t(record.size() - namesAt), m_flags.m_multiLanguage != 0, reason))
        return false;
    // City-name items (the municipality's names unless built-up areas are the cities) and
    // postal-code items (each unit's postal code) are collected here by the name-index step.
    if (GeocodingStatistics* s = m_country.m_statistics) {
        // Reached only after the read-back, so these four figures describe accepted records. The
        // index size is 0 where no index was built.
        s->m_order8UnitTotals.Add(int32_t(unitTotal));
        s->m_order8StreetBlocks.Add(int32_t(data.size()));
        s->m_order8Sizes.Add(int32_t(record.size()));
        s->m_unitsPerOrder8.Add(int32_t(sizes.size()));
    }
    return true;
}

// ---- GeneralAdministrativeExporter ----------------------------------------------------------

bool GeneralAdministrativeExporter::Export(uint8_t kind, std::vector<uint8_t>& record, std::vector<uint8_t>& head,
                                           std::vector<uint8_t>& data,
                                           const NameIndexItems<StreetIndexItem>& clusterItems, bool buildIndex,
                                           std::string& reason)
{
    // A general area has no rectangle or unit table: its names follow directly behind the header.
    // Municipalities and countries are turned away because their records are built differently.
    if (!Load(reason))
        return false;
    if (m_area.IsOrder8())
        return FailAdministrative(reason, "a municipality handed to the writer of general areas");
    if (m_area.IsCountry())
        return FailAdministrative(reason, "a country handed to the writer of general areas");
    if (kind != OnBAdministrative::kKindGeneral && kind != OnBAdministrative::kKindGeneralWithUnits)
        return FailAdministrative(reason, Text("kind %lld is no kind of a general area", kind));
    head.clear();
    data.clear();
    // Only this kind gets an index of its own, picked from the items already collected for the
    // cluster. The units below the area must therefore have been exported first, or their streets
    // would be missing. For the other kind head and data stay empty.
    if (kind == OnBAdministrative::kKindGeneralWithUnits && buildIndex) {
        DbAdministrative::UnitRefs own;
        m_area.CollectSmallestUnits(m_ref, own);
        std::set<uint32_t> units;
        for (int i = 0; i < own.GetSize(); ++i)
            units.insert(own.GetAt(i).getOid());
        NameIndexItems<StreetIndexItem> mine;
        for (const StreetIndexItem& item : clusterItems.Items()) {
            // Copies the item with just the entries of the area's own units. If a street has
            // entries for the units 11, 12 and 40 and the area owns 11 and 12, the copy keeps two
            // entries. A street left with none is dropped, so that a search does not end at an
            // empty node.
            StreetIndexItem kept(item.GetName());
            for (const StreetIndexItem::Entry& e : item.GetEntries())
                if (units.count(e.m_unit) != 0)
                    kept.AddEntry(e);
            if (kept.GetEntryCount() != 0)
                mine.Add(kept);
        }
        if (mine.Size() != 0 && !BuildStreetIndex(mine, head, data, m_country.m_statistics, reason))
            return false;
    }
    if (!WriteHeader(record, kind, true, true, reason))
        return false;
    if (!WriteNames(record, m_flags.m_multiLanguage != 0, reason))
        return false;
    if (!VerifyHeader(record, kind, true, reason))
        return false;
    const uint32_t at = OnBAdministrative::kHeaderSize;
    if (!VerifyNames(record.data() + at, uint32_t(record.size() - at), m_flags.m_multiLanguage != 0, reason))
        return false;
    // City-name items of a kind-3 area are collected here by the name-index step.
    return true;
}

// ---- CountryExporter -------------------------------------------------------------------------

bool CountryExporter::Export(std::vector<uint8_t>& record, std::string& reason)
{
    // A country has no street index, so there is neither a head nor data to fill. Its record is
    // the header and the names.
    if (!Load(reason))
        return false;
    if (!m_area.IsCountry() || m_area.IsOrder8())
        return FailAdministrative(reason, "not a country");
    if (!m_area.m_parent.isNull())
        return FailAdministrative(reason, "a country with a parent");
    // No city centre is written, so bytes 4-11 stay zero.
    if (!WriteHeader(record, OnBAdministrative::kKindCountry, true, false, reason))
        return false;
    if (!WriteNames(record, m_flags.m_multiLanguage != 0, reason))
        return false;
    // Kind and parent are both 0 for a country, so comparing the two words with 0 takes the place
    // of VerifyHeader.
    if (BitMaskAccessor::GetU16(record.data()) != 0 || BitMaskAccessor::GetU16(record.data() + 2) != 0)
        return FailAdministrative(reason, "kind and parent read back other than 0");
    const uint32_t at = OnBAdministrative::kHeaderSize;
    return VerifyNames(record.data() + at, uint32_t(record.size() - at), m_flags.m_multiLanguage != 0, reason);
}

// ---- AlternativeAdminExporter ----------------------------------------------------------------

bool AlternativeAdminExporter::WriteSmallestUnitRefs(std::vector<uint8_t>& record,
                                                     NameIndexItems<StreetIndexItem>& items, std::string& reason)
{
    // An alternative area does not own unit records. It refers to them by the cluster id of the
    // unit's municipality and the unit's position there.
    const uint32_t n = uint32_t(m_area.m_smallestUnits.size());
    if (n > kMaxReferences)
        return FailAdministrative(reason, Text("%lld smallest units, at most 65,534 fit", n));
    // A 16-bit count is followed by four bytes per unit. Three units take 2 + 4 * 3 = 14 bytes,
    // and the reference with j = 1 has its cluster id at byte 6 and its position at byte 8,
    // counted from the count.
    const size_t at = record.size();
    record.resize(at + 2 + 4 * size_t(n), 0);
    BitMaskAccessor::SetU16(record.data() + at, uint16_t(n));
    // The unit records are written by their municipalities: not counted here.
    GeoCountryContext quiet = m_country;
    quiet.m_statistics = nullptr;
    for (uint32_t j = 0; j < n; ++j) {
        const dbReference<DbSmallestUnit> unitRef = m_area.m_smallestUnits[j];
        std::vector<uint8_t> scratch;
        NameIndexItems<LocalStreetIndexItem> local;
        SmallestUnitExporter unit(j, unitRef, quiet);
        // The unit is written once more only for the streets it adds to items; the record and the
        // local items are thrown away after each pass.
        if (!unit.Export(scratch, items, local, reason))
            return false;
        DbSmallestUnit u;
        load(unitRef, u);
        // The municipality at or above the unit's area.
        dbReference<DbAdministrative> r = u.m_administrative;
        // Climbs from parent to parent until a municipality is found. The set of visited ids ends
        // the walk if the parents form a circle.
        std::set<oid_t> seen;
        DbAdministrative a;
        while (!r.isNull() && seen.insert(r.getOid()).second && load(r, a) && !a.IsOrder8())
            r = a.m_parent;
        // The walk can also end at a missing parent, a repeated area or a record that does not
        // load. In these cases a still holds an area that is no municipality, so this one test
        // covers them all.
        if (r.isNull() || !a.IsOrder8())
            return FailAdministrative(reason,
                                      Text("smallest unit %lld: no municipality above its area", unitRef.getOid()));
        // The position is counted among the municipality's units and not among those of the
        // alternative area, so it generally differs from j.
        const int32_t position = DbAdministrative::GetSmallestUnitIndex(r, unitRef);
        if (position < 0)
            return FailAdministrative(reason, Text("smallest unit %lld is not among the units of its municipality %lld",
                                                   unitRef.getOid(), r.getOid()));
        if (uint32_t(position) > kMaxReferences)
            return FailAdministrative(reason, Text("smallest unit %lld: position %lld in its municipality above 65,534",
                                                   unitRef.getOid(), position));
        // The cluster is that of the municipality found by the walk, which need not be that of the
        // unit's own area.
        DbAdministrativeCluster cluster;
        if (!load(a.m_administrativeCluster, cluster))
            return FailAdministrative(reason, Text("municipality %lld has no administrative cluster", r.getOid()));
        if (cluster.m_clusterId < 0 || cluster.m_clusterId > 0xFFFF)
            return FailAdministrative(reason, Text("municipality %lld: administrative cluster id %lld above 65,535",
                                                   r.getOid(), cluster.m_clusterId));
        BitMaskAccessor::SetU16(record.data() + at + 2 + 4 * j, uint16_t(cluster.m_clusterId));
        BitMaskAccessor::SetU16(record.data() + at + 4 + 4 * j, uint16_t(position));
    }
    return true;
}

// The references have to be written before the index is built, because writing them is what fills
// items. The names come last, behind the references, whose number varies.
bool AlternativeAdminExporter::Export(std::vector<uint8_t>& record, std::vector<uint8_t>& head,
                                      std::vector<uint8_t>& data, NameIndexItems<StreetIndexItem>& items,
                                      bool buildIndex, std::string& reason)
{
    if (!Load(reason))
        return false;
    if (!m_area.IsAlternative())
        return FailAdministrative(reason, "not an alternative area");
    m_flags.m_streetIndex = 0;
    // The kind is not stored for an alternative area, so the parent's index may use all 16 bits.
    // VerifyHeader below is called with the same setting.
    if (!WriteHeader(record, 0, false, true, reason))
        return false;
    record.resize(OnBAdministrative::kUnitTablePos, 0);
    WriteRect(record);
    if (!WriteSmallestUnitRefs(record, items, reason))
        return false;
    head.clear();
    data.clear();
    // Without streets, or if no index is wanted, head and data stay empty and the export still
    // succeeds.
    if (buildIndex && items.Size() != 0 && !BuildStreetIndex(items, head, data, m_country.m_statistics, reason))
        return false;
    const uint32_t namesAt = uint32_t(record.size());
    if (!WriteNames(record, m_flags.m_multiLanguage != 0, reason))
        return false;
    if (!VerifyHeader(record, 0, false, reason))
        return false;
    if (!VerifyNames(record.data() + namesAt, uint32_t(record.size() - namesAt), m_flags.m_multiLanguage != 0, reason))
        return false;
    // City-name items of the alternative area are collected here by the name-index step.
    return VerifyRect(record, reason);
}
