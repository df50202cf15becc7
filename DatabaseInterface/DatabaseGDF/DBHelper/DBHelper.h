#pragma once
// Helpers of the import over the GDF database: segmented attributes, official names and codes,
// related areas and the official code hierarchy of administrative areas.
//
// GDF codes used: feature classes 1111 (country), 1119 (order-8 area), 3110 (built-up area),
// 3120 (named area); relationships 1007 (built-up area -> order-8 area), 1009 (named area ->
// order-8 area), 1018 (named area -> built-up area); attribute types "OC" (official code) and
// "ON" (official name); part category 3 = area feature.
//
// All functions read the GDF database bound to the record classes (ProDatabase::GDF()).

#include <cstdint>

#include "DatabaseInterface/DatabaseGDF/DBHelper/GDFName.h"
#include "DatabaseInterface/DatabaseGDF/DBHelper/OfficialCodeHierarchy.h"
#include "DatabaseInterface/DatabaseGDF/DBHelper/SegmentedAttributeReader.h"
#include "DatabaseInterface/DatabaseGDF/DbGDFStructures.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "VyCommon/VyContainer/VyArray.h"

class DbAreaFeature;
class DbSegmentedAttribute;

// The GDF feature categories of a DbFeaturePart.
enum GDFFeatureCategory : uint8_t {
    GDF_CATEGORY_POINT = 1,
    GDF_CATEGORY_LINE = 2,
    GDF_CATEGORY_AREA = 3,
    GDF_CATEGORY_COMPLEX = 4
};

typedef dbArray<dbReference<DbSegmentedAttribute>> SegAttributeRefs;
typedef VyArrayExtL<dbReference<DbAreaFeature>> AreaRefArray;

class DBHelper {
public:
    // Offers every field of every attribute (in order) to each reader (in list order).
    static void ReadSegmentedAttributes(const SegAttributeRefs& attributes,
                                        const VyArrayExtL<SegmentedAttributeReader*>& readers);
    // The "ON" names of the attributes, by reference, appended to out.
    static void GetOfficialNames(const SegAttributeRefs& attributes, VyArrayExtL<GDFName>& out);
    // The single "OC" value; none: oid (logged, and an assertion failure when oid is 0);
    // several: 0. negative sets bit 31.
    static int32_t GetOfficialCode(const SegAttributeRefs& attributes, bool negative, oid_t oid);

    // Areas of feature class featureClass that take part (category 3) in the relationships of
    // the code among uses; appended to out.
    static void GetRelatedAreas(const dbArray<DbRelationshipUse>& uses, uint16_t relationshipCode, int32_t featureClass,
                                AreaRefArray& out);
    static void GetRelatedOrder8Areas(const dbArray<DbRelationshipUse>& uses, uint16_t relationshipCode,
                                      AreaRefArray& out);
    static void GetRelatedBuiltUpAreas(const dbArray<DbRelationshipUse>& uses, uint16_t relationshipCode,
                                       AreaRefArray& out);

    // Fills h (levels are prepended) from the area up to the country. The walk ends on every
    // input: a broken chain (an area of another class, a missing, ambiguous-and-empty or cyclic
    // parent, a top that is no country) is reported as an assertion failure, and a named area
    // whose order-8 areas agree on no level has no parent; both yield false with the levels
    // found so far. true when the hierarchy reached its top.
    static bool BuildOfficialCodeHierarchy(const dbReference<DbAreaFeature>& area, OfficialCodeHierarchy& h);

    // The deepest level on which the hierarchies of the order-8 areas around a named area
    // agree: a complex feature (parent, stop false) or a virtual level (admin, stop true).
    // Outputs are left as they are when no level is agreed.
    static void FindNamedAreaParent(dbCursor<DbAreaFeature>& namedArea, dbReference<DbComplexFeature>& parent,
                                    VirtualAdministrative& admin, bool& stop);
    static void FindNamedAreaParent(const DbAreaFeature& namedArea, dbReference<DbComplexFeature>& parent,
                                    VirtualAdministrative& admin, bool& stop);
};
