// Official code hierarchies of administrative areas.

#include "DatabaseInterface/DatabaseGDF/DBHelper/OfficialCodeHierarchy.h"

#include <cstring>
#include <string>

#include "Tailor/AssertionHandler.h"

namespace {
// Hands back an empty string in place of a null text, because the callers append the result to a
// std::string or pass it to strcmp, and neither accepts null. A name without text therefore
// behaves exactly like an empty code.
const char* CodeText(const GDFName& code)
{
    const char* t = code.Text().GetNarrow();
    return t != nullptr ? t : "";
}
} // namespace

// Every added level passes through here, which keeps the five vectors equally long, so that one
// index describes the same level in each of them. The position at may run from 0 (new top) to the
// current level count (new bottom).
void OfficialCodeHierarchy::Insert(size_t at, const GDFName& code, const dbReference<DbAreaFeature>& area,
                                   const dbReference<DbComplexFeature>& complex, const VirtualAdministrative& admin,
                                   const dbReference<DbLocality>& locality)
{
    m_codes.insert(m_codes.begin() + long(at), code);
    m_areas.insert(m_areas.begin() + long(at), area);
    m_complexFeatures.insert(m_complexFeatures.begin() + long(at), complex);
    m_virtualAdmins.insert(m_virtualAdmins.begin() + long(at), admin);
    m_localities.insert(m_localities.begin() + long(at), locality);
}

void OfficialCodeHierarchy::PrependLevelA(const dbReference<DbAreaFeature>& area, const GDFName& code)
{
    // The check only reports. When execution goes on, the level is stored with a null reference
    // and IsVirtualLevel then answers true for it.
    if (area.isNull())
        AssertionFailed("OfficialCodeHierarchy", 104);
    // Inserting at 0 moves the existing levels down by one, so a level number a caller has kept
    // from before must be raised by one.
    Insert(0, code, area, {}, VirtualAdministrative(), {});
}

void OfficialCodeHierarchy::PrependLevelB(const dbReference<DbComplexFeature>& complex, const GDFName& code)
{
    if (complex.isNull())
        AssertionFailed("OfficialCodeHierarchy", 117);
    Insert(0, code, {}, complex, VirtualAdministrative(), {});
}

void OfficialCodeHierarchy::PrependVirtualLevel(const VirtualAdministrative& admin, const GDFName& code)
{
    // Leaving both feature references null is what makes the level virtual; no separate flag is
    // stored.
    Insert(0, code, {}, {}, admin, {});
}

void OfficialCodeHierarchy::AppendLevelA(const dbReference<DbAreaFeature>& area, const GDFName& code)
{
    if (area.isNull())
        AssertionFailed("OfficialCodeHierarchy", 56);
    Insert(m_codes.size(), code, area, {}, VirtualAdministrative(), {});
}

void OfficialCodeHierarchy::AppendLevelB(const dbReference<DbComplexFeature>& complex, const GDFName& code)
{
    if (complex.isNull())
        AssertionFailed("OfficialCodeHierarchy", 69);
    Insert(m_codes.size(), code, {}, complex, VirtualAdministrative(), {});
}

void OfficialCodeHierarchy::AppendVirtualLevel(const VirtualAdministrative& admin, const GDFName& code)
{
    Insert(m_codes.size(), code, {}, {}, admin, {});
}

void OfficialCodeHierarchy::AppendLocalityLevel(const dbReference<DbLocality>& locality, const GDFName& code)
{
    // The level gets a default VirtualAdministrative, so GetVirtualAdministrative succeeds on it
    // and gives order 0 and a default-constructed name.
    Insert(m_codes.size(), code, {}, {}, VirtualAdministrative(), locality);
}

void OfficialCodeHierarchy::Clear()
{
    // InRange looks at m_codes alone, so the other four vectors must be emptied along with it.
    m_codes.clear();
    m_areas.clear();
    m_complexFeatures.clear();
    m_virtualAdmins.clear();
    m_localities.clear();
}

bool OfficialCodeHierarchy::HasRefA(int level) const
{
    return InRange(level) && !m_areas[size_t(level)].isNull();
}

bool OfficialCodeHierarchy::HasRefB(int level) const
{
    return InRange(level) && !m_complexFeatures[size_t(level)].isNull();
}

bool OfficialCodeHierarchy::IsVirtualLevel(int level) const
{
    // Derived from the absence of both feature references, which is why a locality level counts as
    // virtual too. A level out of range is not virtual.
    return InRange(level) && !HasRefA(level) && !HasRefB(level);
}

bool OfficialCodeHierarchy::HasLocality(int level) const
{
    return InRange(level) && !m_localities[size_t(level)].isNull();
}

dbReference<DbAreaFeature> OfficialCodeHierarchy::GetRefA(int level) const
{
    if (!HasRefA(level)) {
        AssertionFailed("OfficialCodeHierarchy", 229);
        return {};
    }
    return m_areas[size_t(level)];
}

dbReference<DbComplexFeature> OfficialCodeHierarchy::GetRefB(int level) const
{
    if (!HasRefB(level)) {
        AssertionFailed("OfficialCodeHierarchy", 237);
        return {};
    }
    return m_complexFeatures[size_t(level)];
}

void OfficialCodeHierarchy::GetVirtualAdministrative(int level, uint8_t& order, GDFName& name) const
{
    if (!IsVirtualLevel(level)) {
        AssertionFailed("OfficialCodeHierarchy", 245);
        return;
    }
    order = m_virtualAdmins[size_t(level)].m_order;
    name = m_virtualAdmins[size_t(level)].m_name;
}

dbReference<DbLocality> OfficialCodeHierarchy::GetLocalityRef(int level) const
{
    // Unlike GetRefA and GetRefB this does not assert: null stands both for a level out of range
    // and for one without a locality.
    return InRange(level) ? m_localities[size_t(level)] : dbReference<DbLocality>();
}

const GDFName& OfficialCodeHierarchy::GetCode(int level) const
{
    // The function returns a reference, so the fallback has to outlive the call. A reference to a
    // real code points into m_codes and must not be kept across a later insertion or Clear.
    static const GDFName empty;
    return InRange(level) ? m_codes[size_t(level)] : empty;
}

std::string OfficialCodeHierarchy::ToStdString() const
{
    std::string s;
    for (size_t i = 0; i < m_codes.size(); ++i) {
        // The separator depends on the position, not on the text, so an empty code keeps its
        // place: "276", "" and "9162000" give "276;;9162000".
        if (i > 0)
            s += ';';
        s += CodeText(m_codes[i]);
    }
    return s;
}

void OfficialCodeHierarchy::ToString(MrString& out) const
{
    out = ToStdString().c_str();
}

void OfficialCodeHierarchy::ParentToString(MrString& out) const
{
    if (m_codes.size() < 2) {
        AssertionFailed("OfficialCodeHierarchy", 285);
        out = "";
        return;
    }
    std::string s;
    // Stops one short of the last level: 276, 09 and 9162000 give "276;09".
    for (size_t i = 0; i + 1 < m_codes.size(); ++i) {
        if (i > 0)
            s += ';';
        s += CodeText(m_codes[i]);
    }
    out = s.c_str();
}

bool OfficialCodeHierarchy::operator==(const OfficialCodeHierarchy& other) const
{
    if (m_codes.size() != other.m_codes.size())
        return false;
    // An area level and a virtual level with the same code text are equal here, as are a null text
    // and an empty one.
    for (size_t i = 0; i < m_codes.size(); ++i)
        if (std::strcmp(CodeText(m_codes[i]), CodeText(other.m_codes[i])) != 0)
            return false;
    return true;
}
