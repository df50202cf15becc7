/*
 * Collects the two names of linear references into one block of NUL-terminated strings and gives
 * each entry's byte offset. Add reads a record once and keeps it with its offset, so Write can lay
 * out the bytes later without going back to the database. m_size is both the block's length and
 * the offset of the next entry, so it must change together with m_entries.
 */
#include "Export/ExportTMC/TMCLinearReferenceBlock.h"

#include <cstring>

#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"

bool TMCLinearReference::operator==(const TMCLinearReference& o) const
{
    ONB_ASSERT(!m_reference.isNull());
    return !m_reference.isNull() && m_reference == o.m_reference;
}

uint32_t TMCLinearReferenceBlock::GetEntrySize(const dbReference<DbLinearReference>& ref)
{
    DbLinearReference r;
    const bool ok = !ref.isNull() && load(ref, r);
    ONB_ASSERT(ok);
    return ok ? uint32_t(r.m_firstName.size() + r.m_secondName.size() + 2) : 0;
}

uint16_t TMCLinearReferenceBlock::Add(const dbReference<DbLinearReference>& ref)
{
    ONB_ASSERT(!ref.isNull());
    if (ref.isNull())
        return 0;
    // The probe needs just the reference: equality ignores offset and names, so a repeat is found
    // before the record is read.
    const TMCLinearReference probe(ref, 0);
    for (const TMCLinearReference& e : m_entries)
        if (probe == e)
            return e.m_offset;
    TMCLinearReference entry(ref, static_cast<uint16_t>(m_size));
    const bool ok = load(ref, entry.m_record);
    ONB_ASSERT(ok);
    if (!ok)
        return 0;
    m_entries.push_back(entry);
    // The 2 counts the NULs: names of 3 and 5 characters take 10 bytes, so after a first entry at
    // 0 the next starts at 10.
    m_size += uint32_t(entry.m_record.m_firstName.size() + entry.m_record.m_secondName.size() + 2);
    return entry.m_offset;
}

bool TMCLinearReferenceBlock::Write(std::vector<uint8_t>& out) const
{
    // The zero fill supplies the terminators; the copies below bring the characters alone.
    out.assign(m_size, 0);
    bool ok = true;
    for (const TMCLinearReference& e : m_entries) {
        uint32_t pos = e.m_offset;
        for (const std::string* name : {&e.m_record.m_firstName, &e.m_record.m_secondName}) {
            std::memcpy(out.data() + pos, name->data(), name->size());
            const std::string back(reinterpret_cast<const char*>(out.data() + pos), name->size());
            ok = ok && back == *name && out[pos + name->size()] == 0;
            pos += uint32_t(name->size()) + 1;
        }
    }
    ONB_ASSERT(ok);
    return ok;
}

void TMCLinearReferenceBlock::Clear()
{
    m_entries.clear();
    m_size = 0;
}
