// Reading helpers over the GDF database.

#include "DatabaseInterface/DatabaseGDF/DBHelper/DBHelper.h"

#include <set>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DbAreaFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbComplexFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbRelationship.h"
#include "DatabaseInterface/DatabaseGDF/DbSegmentedAttribute.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
// Reads names and official codes out of GDF records and builds, for an area, the list of codes
// from the top administrative level down to it. Readers collect attribute fields, relationships
// lead from area to area, and complex features lead on upwards. BuildOfficialCodeHierarchy and
// FindNamedAreaParent call each other: a named area gets its parent by comparing the hierarchies
// of nearby order-8 areas. Those nested walks start at order-8 areas, which never lead back to a
// named area, so the recursion stops after one round.
enum : int32_t { kCountry = 1111, kOrder8 = 1119, kBuiltUpArea = 3110, kNamedArea = 3120 };
enum : uint16_t { kBuiltUpInOrder8 = 1007, kNamedInOrder8 = 1009, kNamedInBuiltUp = 1018 };

// Turns a code into a text name in signed decimal, so 1119 gives "1119". Language code and extra
// value are the same for every code, so IsEqual on two such names depends on the number alone.
GDFName CodeName(int32_t code)
{
    return GDFName(std::to_string(code).c_str(), "", 0);
}
} // namespace

// ---- segmented attribute readers -------------------------------------------------------------

bool SegmentedAttributeReader::Accepts(const DbSegAttributeField& field) const
{
    // ReadSegmentedAttributes asks this before each Read, which is why the Read methods take their
    // value without checking the field type again.
    return field.m_type == m_typeCode;
}

void SegmentedAttributeReaderInt::Read(const DbSegAttributeField& field)
{
    m_values.Add(field.m_valueInt);
}

void SegmentedAttributeReaderText::Read(const DbSegAttributeField& field)
{
    m_out.Add(GDFName(field.m_valueString.c_str(), "", 0));
}

void SegmentedAttributeReaderName::Read(const DbSegAttributeField& field)
{
    // Stores only the reference; the DbName row is read when the text is first asked for.
    m_out.Add(GDFName(field.m_name));
}

// ---- DBHelper --------------------------------------------------------------------------------

void DBHelper::ReadSegmentedAttributes(const SegAttributeRefs& attributes,
                                       const VyArrayExtL<SegmentedAttributeReader*>& readers)
{
    for (const auto& ref : attributes) {
        DbSegmentedAttribute attribute;
        // An attribute that cannot be loaded is skipped, and the remaining ones are still read.
        if (!load(ref, attribute))
            continue;
        for (const DbSegAttributeField& field : attribute.m_fieldList)
            for (int r = 0; r < readers.GetSize(); ++r) {
                SegmentedAttributeReader* reader = readers.GetAt(r);
                // The readers are independent of each other, so one field can be taken by several
                // of them. Null entries in the list are passed over.
                if (reader != nullptr && reader->Accepts(field))
                    reader->Read(field);
            }
    }
}

void DBHelper::GetOfficialNames(const SegAttributeRefs& attributes, VyArrayExtL<GDFName>& out)
{
    // The reader appends straight to out, so names already in the array stay in front. The list
    // holds only a pointer to this local object and must not outlive the call.
    SegmentedAttributeReaderName names("ON", 0, out);
    VyArrayExtL<SegmentedAttributeReader*> readers;
    readers.Add(&names);
    ReadSegmentedAttributes(attributes, readers);
}

int32_t DBHelper::GetOfficialCode(const SegAttributeRefs& attributes, bool negative, oid_t oid)
{
    SegmentedAttributeReaderInt codes("OC");
    VyArrayExtL<SegmentedAttributeReader*> readers;
    readers.Add(&codes);
    ReadSegmentedAttributes(attributes, readers);
    uint32_t code = 0;
    if (codes.GetValues().GetSize() == 1)
        code = uint32_t(codes.GetValues().GetAt(0));
    else if (codes.GetValues().IsEmpty()) {
        code = oid;
        if (oid == 0)
            AssertionFailed("DBHelper", 147);
        XLogger::Instance()->Log(XLOG_GUIDANCE_ERROR,
                                 "Error: Area with oid=%u has no official code. Using oid instead!", oid);
    }
    // Sets the top bit instead of negating: code 5 becomes 0x80000005, which reads as -2147483643
    // after the cast. This keeps the codes of named areas apart from equal positive codes of other
    // areas.
    if (negative)
        code |= 0x80000000u;
    return int32_t(code);
}

void DBHelper::GetRelatedAreas(const dbArray<DbRelationshipUse>& uses, uint16_t relationshipCode, int32_t featureClass,
                               AreaRefArray& out)
{
    for (const DbRelationshipUse& use : uses) {
        if (use.m_relationshipCode != relationshipCode)
            continue;
        DbRelationship relationship;
        if (!load(use.m_relationship, relationship))
            continue;
        for (const DbFeaturePart& part : relationship.m_partList) {
            if (part.m_featureCategory != GDF_CATEGORY_AREA)
                continue;
            DbAreaFeature area;
            // The class check picks the wanted side of the relationship. Duplicates are kept: an
            // area reached through two relationships is appended twice, and callers that expect
            // exactly one entry will count both.
            if (load(part.m_area, area) && area.m_featureClassCode == featureClass)
                out.Add(part.m_area);
        }
    }
}

void DBHelper::GetRelatedOrder8Areas(const dbArray<DbRelationshipUse>& uses, uint16_t relationshipCode,
                                     AreaRefArray& out)
{
    GetRelatedAreas(uses, relationshipCode, kOrder8, out);
}

void DBHelper::GetRelatedBuiltUpAreas(const dbArray<DbRelationshipUse>& uses, uint16_t relationshipCode,
                                      AreaRefArray& out)
{
    GetRelatedAreas(uses, relationshipCode, kBuiltUpArea, out);
}

bool DBHelper::BuildOfficialCodeHierarchy(const dbReference<DbAreaFeature>& start, OfficialCodeHierarchy& h)
{
    // Area phase: at most a built-up area, then an order-8 area (or a named area alone).
    dbReference<DbAreaFeature> areaRef = start;
    dbReference<DbComplexFeature> complexRef;
    // Each turn either moves to another area, finds the first complex feature and so ends the
    // loop, or returns. A built-up area takes two turns, itself and then its order-8 area; the
    // step limit guards against longer chains.
    for (int step = 0; complexRef.isNull(); ++step) {
        DbAreaFeature area;
        if (step > 2 || !load(areaRef, area)) {
            AssertionFailed("DBHelper", 466);
            return false;
        }
        if (area.m_featureClassCode == kNamedArea) {
            h.PrependLevelA(areaRef, CodeName(GetOfficialCode(area.m_segAttributeList, true, areaRef.getOid())));
            dbReference<DbComplexFeature> parent;
            VirtualAdministrative admin;
            bool stop = false;
            FindNamedAreaParent(area, parent, admin, stop);
            if (stop) {
                // The agreed parent is a virtual level, which has no complex feature to climb
                // from, so it becomes the top and the hierarchy counts as complete.
                h.PrependVirtualLevel(admin, GDFName("9999", "", 0));
                return true;
            }
            if (parent.isNull())
                return false; // no agreed parent: the hierarchy stays incomplete
            complexRef = parent;
        } else if (area.m_featureClassCode == kBuiltUpArea) {
            h.PrependLevelA(areaRef, CodeName(GetOfficialCode(area.m_segAttributeList, false, areaRef.getOid())));
            AreaRefArray order8;
            GetRelatedOrder8Areas(area.m_usedInRelationship, kBuiltUpInOrder8, order8);
            // Several order-8 areas are reported but do not end the walk: the first one is used.
            // Only an empty result does.
            if (order8.GetSize() != 1)
                AssertionFailed("DBHelper", 450);
            if (order8.IsEmpty())
                return false;
            areaRef = order8.GetAt(0);
        } else if (area.m_featureClassCode == kOrder8) {
            h.PrependLevelA(areaRef, CodeName(GetOfficialCode(area.m_segAttributeList, false, areaRef.getOid())));
            if (area.m_usedInComplexFeature.size() != 1)
                AssertionFailed("DBHelper", 459);
            if (area.m_usedInComplexFeature.empty() || area.m_usedInComplexFeature[0].m_complexFeature.isNull())
                return false;
            complexRef = area.m_usedInComplexFeature[0].m_complexFeature;
        } else {
            AssertionFailed("DBHelper", 466);
            return false;
        }
    }

    // Complex-feature phase, up to the country; a complex feature met twice ends the walk.
    std::set<oid_t> seen;
    while (true) {
        DbComplexFeature complex;
        // The insert comes first, so a reference met before ends the walk without being loaded or
        // prepended again. Without this check a cycle among complex features would loop forever.
        if (!seen.insert(complexRef.getOid()).second || !load(complexRef, complex)) {
            AssertionFailed("DBHelper", 481);
            return false;
        }
        // With 0 as the oid there is no substitute code: a complex feature without an official
        // code raises an assertion failure and gets code 0.
        h.PrependLevelB(complexRef, CodeName(GetOfficialCode(complex.m_segAttributeList, false, 0)));
        if (!complex.m_usedInComplexFeature.empty()) {
            if (complex.m_usedInComplexFeature.size() != 1)
                AssertionFailed("DBHelper", 481);
            complexRef = complex.m_usedInComplexFeature[0].m_complexFeature;
            continue;
        }
        bool top = complex.m_featureClassCode == kCountry;
        if (!top)
            AssertionFailed("DBHelper", 487);
        // Runs after the country level has been prepended, so the virtual level lands above it:
        // level 0 is Great Britain with code 9999, level 1 the country itself.
        if (complex.m_isoCountryCode == "GBR")
            h.PrependVirtualLevel(VirtualAdministrative(44, GDFName("Great Britain", "ENG", 0)),
                                  GDFName("9999", "", 0));
        // A top that is no country gives false, yet the levels collected so far stay in h.
        return top;
    }
}

void DBHelper::FindNamedAreaParent(dbCursor<DbAreaFeature>& namedArea, dbReference<DbComplexFeature>& parent,
                                   VirtualAdministrative& admin, bool& stop)
{
    // A cursor that stands on no record leaves all outputs unchanged.
    if (const DbAreaFeature* area = namedArea.get())
        FindNamedAreaParent(*area, parent, admin, stop);
    else
        AssertionFailed("DBHelper", 952);
}

void DBHelper::FindNamedAreaParent(const DbAreaFeature& namedArea, dbReference<DbComplexFeature>& parent,
                                   VirtualAdministrative& admin, bool& stop)
{
    // 1. Candidates: the order-8 areas of the built-up areas around it, then its own order-8 areas.
    AreaRefArray builtUp;
    GetRelatedBuiltUpAreas(namedArea.m_usedInRelationship, kNamedInBuiltUp, builtUp);
    std::vector<dbReference<DbAreaFeature>> candidates;
    for (int i = 0; i < builtUp.GetSize(); ++i) {
        DbAreaFeature b;
        if (!load(builtUp.GetAt(i), b))
            continue;
        AreaRefArray order8;
        GetRelatedOrder8Areas(b.m_usedInRelationship, kBuiltUpInOrder8, order8);
        if (order8.GetSize() != 1)
            AssertionFailed("DBHelper", 923);
        // Order matters here: the candidates found through built-up areas come before the direct
        // ones, and the first hierarchy supplies the references returned below.
        for (int k = 0; k < order8.GetSize(); ++k)
            candidates.push_back(order8.GetAt(k));
    }
    AreaRefArray direct;
    GetRelatedOrder8Areas(namedArea.m_usedInRelationship, kNamedInOrder8, direct);
    for (int k = 0; k < direct.GetSize(); ++k)
        candidates.push_back(direct.GetAt(k));

    // 2. Hierarchies, duplicates removed.
    std::vector<OfficialCodeHierarchy> hierarchies;
    for (const auto& c : candidates) {
        OfficialCodeHierarchy h;
        // The result is not checked, so an incomplete hierarchy also takes part in the comparison
        // with the levels it has. One without levels leaves nothing to agree on.
        BuildOfficialCodeHierarchy(c, h);
        hierarchies.push_back(h);
    }
    // The inner loop runs from the back, so an erase moves only entries already compared with i.
    // The first of several equal hierarchies survives and the order is kept.
    for (size_t i = 0; i < hierarchies.size(); ++i)
        for (size_t j = hierarchies.size() - 1; j > i; --j)
            if (hierarchies[i] == hierarchies[j])
                hierarchies.erase(hierarchies.begin() + long(j));

    // 3. Nothing to agree on.
    if (hierarchies.empty()) {
        AssertionFailed("DBHelper", 952);
        return;
    }

    // 4. The deepest common level from the top.
    const OfficialCodeHierarchy& h0 = hierarchies[0];
    for (int level = 0; level < h0.GetLevelCount(); ++level) {
        // Levels count from the top, so the first area level ends the part made of complex
        // features and virtual levels, the only kinds that can be a parent.
        if (h0.HasRefA(level))
            break;
        if (!h0.HasRefB(level) && !h0.IsVirtualLevel(level))
            AssertionFailed("DBHelper", 981);
        bool differs = false;
        bool last = level + 1 >= h0.GetLevelCount();
        for (size_t k = 1; k < hierarchies.size(); ++k) {
            const OfficialCodeHierarchy& hk = hierarchies[k];
            // A hierarchy that ends further down stops the walk through last, so this test catches
            // one that has no levels at all.
            if (level >= hk.GetLevelCount()) {
                differs = true;
                break;
            }
            if (!hk.HasRefB(level) && !hk.IsVirtualLevel(level))
                AssertionFailed("DBHelper", 990);
            // Agreement is judged by code, not by reference. With the codes 1, 5, 7 and 1, 5, 9
            // above the areas, levels 0 and 1 agree and level 2 differs, so the parent is the
            // complex feature with code 5.
            if (!hk.GetCode(level).IsEqual(h0.GetCode(level))) {
                differs = true;
                break;
            }
            if (level + 1 >= hk.GetLevelCount())
                last = true;
        }
        if (differs)
            break;
        if (h0.IsVirtualLevel(level)) {
            stop = true;
            uint8_t order = 0;
            GDFName name;
            h0.GetVirtualAdministrative(level, order, name);
            admin = VirtualAdministrative(order, name);
        } else {
            // Each agreed level overwrites the one before. Below a virtual level stop must be
            // cleared again, or the caller would take admin, which is still filled, instead of the
            // deeper parent.
            stop = false;
            parent = h0.GetRefB(level);
        }
        if (last)
            break;
    }
}
