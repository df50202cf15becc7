/*
 * Puts one cluster together from parts that were written beforehand: the record, the street-index
 * data and the street-index head of each area sit in three parallel vectors, and each unit carries
 * its own record, head and data. Init must run first, because Export compares the number of
 * records with the count Init took from the database cluster. Export works out where each street
 * index will lie, patches that place into the stored records and only then copies them to the
 * output. The bytes and sizes behind the getters are complete only once Export has returned true.
 */
#include "Export/ExportGeocoding/AdminClusterExporter.h"

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrativeCluster.h"
#include "Export/Common/QVFOffsetArrayExporter.h"
#include "Export/Common/QVFSection.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBGeocodingRecords.h"

namespace {

bool FailAdminCluster(std::string& reason, const std::string& text)
{
    reason = text;
    return false;
}

// Stores a section whose length is the head's; both must fit their fields.
bool PutSection(uint8_t* dest, uint64_t offset, size_t headLength, const std::string& what, std::string& reason)
{
    if (headLength > QVFSection::kMaxLength)
        return FailAdminCluster(reason, what + ": the street-index head of " + std::to_string(headLength) +
                                            " bytes is longer than 65,535");
    if (offset > 0xFFFFFFFFull)
        return FailAdminCluster(reason, what + ": the street-index offset passes 32 bits");
    const QVFSection section{uint32_t(offset), uint32_t(headLength)};
    if (!section.Write(dest))
        return FailAdminCluster(reason, what + ": the street-index section does not read back");
    return true;
}

} // namespace

// Clears the street-index flag, so a caller who wants it set must do so through Flags() after this
// call and before Export, which turns the flags into the first byte.
void AdminClusterExporter::Init(const DbAdministrativeCluster& cluster, bool multiLanguage)
{
    m_expectedRecords = uint32_t(cluster.m_administratives.size());
    m_flags.m_multiLanguage = multiLanguage ? 1 : 0;
    m_flags.m_streetIndex = 0;
    m_alternative = cluster.m_containsAlternativeAdministrative;
}

bool AdminClusterExporter::Export(std::string& reason)
{
    m_out.clear();
    const size_t n = m_records.size();
    if (n != m_expectedRecords)
        return FailAdminCluster(reason, "the cluster has " + std::to_string(m_expectedRecords) +
                                            " administratives but " + std::to_string(n) + " records were written");
    if (m_heads.size() != n || m_data.size() != n)
        return FailAdminCluster(reason, "the street-index heads and data parts do not pair with the records");
    // Head: flags, then the record offsets counted from the table (the records follow it).
    std::vector<uint32_t> offsets;
    uint64_t sum = 0;
    for (const auto& r : m_records) {
        offsets.push_back(uint32_t(sum));
        sum += r.size();
    }
    // Two leading bytes and two per record. Records of 30 and 40 bytes have the offsets 0 and 30
    // and a table of 6 bytes, so the last offset counted from the table is 36; that sum must stay
    // within 65,535. An empty list has no last offset, hence the test of n before back().
    const uint64_t tableSize = 2 + 2 * uint64_t(n);
    if (n > CondensedOffsetArrayExporter::kMaxCount || (n != 0 && offsets.back() + tableSize > 0xFFFF))
        return FailAdminCluster(reason, "the area records of " + std::to_string(sum) +
                                            " bytes cannot be counted in the cluster's 16-bit offset table");
    std::vector<uint8_t> table;
    if (!CondensedOffsetArrayExporter::Export(offsets, 0, true, table))
        return FailAdminCluster(reason, "the cluster's offset table does not read back");
    m_out.push_back(uint8_t((m_flags.m_multiLanguage ? OnBAdminCluster::kMultiLanguage : 0) |
                            (m_flags.m_streetIndex ? OnBAdminCluster::kStreetIndexes : 0)));
    m_out.insert(m_out.end(), table.begin(), table.end());

    // The indexes start behind the last record, so their places are known before a record is
    // copied. For each area p moves on by head and data together, although the section holds only
    // the head's length: the data lies directly behind its head.
    uint64_t p = m_out.size() + sum;
    m_recordsEnd = uint32_t(p);
    uint64_t indexBytes = 0;
    for (size_t i = 0; i < n; ++i) {
        std::vector<uint8_t>& record = m_records[i];
        if (record.size() < OnBAdministrative::kHeaderSize)
            return FailAdminCluster(reason, "record " + std::to_string(i) + " is shorter than its head");
        if (m_heads[i].empty() && !m_data[i].empty())
            return FailAdminCluster(reason, "record " + std::to_string(i) + ": street-index data without a head");
        const bool has = !m_heads[i].empty();
        // An area without an index gets offset 0 and length 0. The patch has to come before the
        // copy into m_out at the end of this pass.
        if (!PutSection(record.data() + 12, has ? p : 0, has ? m_heads[i].size() : 0, "record " + std::to_string(i),
                        reason))
            return false;
        if (has) {
            p += m_heads[i].size() + m_data[i].size();
            indexBytes += m_heads[i].size() + m_data[i].size();
        }
        m_out.insert(m_out.end(), record.begin(), record.end());
    }
    // The order must be the one in which p was advanced above, or the sections would point at
    // other areas' indexes.
    for (size_t i = 0; i < n; ++i) {
        m_out.insert(m_out.end(), m_heads[i].begin(), m_heads[i].end());
        m_out.insert(m_out.end(), m_data[i].begin(), m_data[i].end());
    }
    // The units' indexes continue where those of the areas end. All unit sections are filled in
    // this loop, before the unit records are appended behind the last index.
    uint64_t q = m_out.size();
    uint64_t unitBytes = 0;
    for (size_t j = 0; j < m_units.size(); ++j) {
        auto& u = m_units[j];
        if (u.m_record.size() < OnBSmallestUnit::kZipPos + 1)
            return FailAdminCluster(reason, "unit record " + std::to_string(j) + " is shorter than its head");
        if (u.m_head.empty() && !u.m_data.empty())
            return FailAdminCluster(reason, "unit " + std::to_string(j) + ": street-index data without a head");
        const bool has = !u.m_head.empty();
        if (!PutSection(u.m_record.data() + 4, has ? q : 0, has ? u.m_head.size() : 0, "unit " + std::to_string(j),
                        reason))
            return false;
        q += u.m_head.size() + u.m_data.size();
        indexBytes += u.m_head.size() + u.m_data.size();
        unitBytes += u.m_record.size();
    }
    for (const auto& u : m_units) {
        m_out.insert(m_out.end(), u.m_head.begin(), u.m_head.end());
        m_out.insert(m_out.end(), u.m_data.begin(), u.m_data.end());
    }
    for (const auto& u : m_units)
        m_out.insert(m_out.end(), u.m_record.begin(), u.m_record.end());
    if (m_out.size() > 0xFFFFFFFFull)
        return FailAdminCluster(reason, "the cluster passes 4 GB");
    m_totalSize = uint32_t(m_out.size());
    m_unitSize = uint32_t(unitBytes);
    m_indexSize = uint32_t(indexBytes);
    return true;
}
