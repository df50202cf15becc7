#pragma once
// GDFBuilder: writes a small GDF source database (the 16-table schema of DatabaseGDF) from a
// compact description in code, for tests. Link the library `qvf_gdf_builder` and include
// "tests/gdf_builder/GDFBuilder.h".
//
// Everything is described in memory first; Write/WriteFile store it. The references the
// builder hands out are the object ids the records get in the written database, so a test can
// describe, write, and then load(ref, record) or pass the references to the code under test.
//
//     GDFBuilder b(GDFBuilder::TeleAtlas);                // or GDFBuilder::Navteq
//     auto n1 = b.Node(0, 0), n2 = b.Node(1000, 0);      // topology nodes (x, y[, z])
//     auto e  = b.Edge(n1, n2, {{500, 20}});             // edge n1 -> n2 with one shape point
//     auto j1 = b.Point(4120, {n1}), j2 = b.Point(4120, {n2});
//     auto on = b.Attribute({GDFBuilder::NameField("ON", b.Name("Hauptstrasse", "GER"))});
//     auto r  = b.Line(4110, {{e, 0}}, j1, j2, {on});   // road element, edges with direction
//     b.EditLine(r).m_generalAttributes.m_functionalRoadClass = 2;   // any other field
//     auto face = b.SquareFace(0, 0, 1000, 1000);        // 4 nodes, 4 edges, 1 face
//     auto a8 = b.Area(1119, {face}, {b.OfficialCode(9162000), b.OfficialName("Muenchen", "GER")});
//     auto de = b.Complex(1111, {b.Part(a8)}, {b.OfficialCode(276)}, "DEU");
//     b.Relationship(1007, {b.Part(builtUp), b.Part(a8)});
//     b.WriteFile(path);                                 // new file, or b.Write(openDb)
//
// Derived fields are filled when a record is described (later edits override them):
//  - combined ids: (dataset-section number << 32) | GDF id; GDF ids count from 1 per table;
//    the dataset-section number is that of the last Section() (1 for data set 1, section 1
//    by default, recorded in DbDatasetSectionID);
//  - nodes get a one-point DbXYZCoord and a point rectangle; edges their node ids, a DbXYZCoord
//    for the shape points (m_geometryPresent) and the rectangle of all points;
//  - faces, areas, lines and points get their id lists and rectangles; a line gets m_coordList
//    from its edges (each edge's points in line direction, a repeated joint point dropped) and
//    its end points; each end point lists the line in m_usedInLineFeature;
//  - complex features and relationships get m_featureCategory/m_featureId of their parts, and
//    each part lists them in m_usedInComplexFeature / m_usedInRelationship;
//  - m_segAttributeIdList follows m_segAttributeList.
// The configuration record: m_format 0 (Navteq) or 1 (TeleAtlas), m_supplier 0 or 1, the
// covered area of all nodes, the ISO codes given to Complex() with feature class 1111; edit the
// rest with Config().
//
// Failures (a reference that the builder did not hand out, a database that is not empty or not
// of the GDF schema) throw std::runtime_error.

#include <cstdint>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DbAreaFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbComplexFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbDatasetSectionID.h"
#include "DatabaseInterface/DatabaseGDF/DbEdge.h"
#include "DatabaseInterface/DatabaseGDF/DbFace.h"
#include "DatabaseInterface/DatabaseGDF/DbGDFConfig.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbLocality.h"
#include "DatabaseInterface/DatabaseGDF/DbLocalityReference.h"
#include "DatabaseInterface/DatabaseGDF/DbName.h"
#include "DatabaseInterface/DatabaseGDF/DbNewNode.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbRelationship.h"
#include "DatabaseInterface/DatabaseGDF/DbSegmentedAttribute.h"
#include "DatabaseInterface/DatabaseGDF/DbTimeDomain.h"
#include "DatabaseInterface/DatabaseGDF/DbXYZCoord.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"

class GDFBuilder {
public:
    enum Flavour { Navteq = 0, TeleAtlas = 1 };
    // Feature categories of parts.
    enum : uint8_t { kPoint = 1, kLine = 2, kArea = 3, kComplex = 4 };

    struct LineEdge {
        dbReference<DbEdge> edge;
        uint8_t direction = 0; // 0: edge from-node to to-node; 1: against the edge
    };
    struct FaceEdge {
        dbReference<DbEdge> edge;
        uint8_t orient = 0;
    };

    explicit GDFBuilder(Flavour flavour);

    Flavour GetFlavour() const { return m_flavour; }
    DbGDFConfig& Config() { return m_config; }

    // Starts a new data set section; later records get its number in their combined ids.
    int32_t Section(int32_t datasetId, int32_t sectionId);
    int32_t CurrentSection() const { return m_section; }
    // Combined identifier of a GDF id in the current section.
    int64_t Combined(int32_t gdfId) const { return (int64_t(m_section) << 32) | uint32_t(gdfId); }

    // Names, time domains, segmented attributes.
    dbReference<DbName> Name(const std::string& text, const std::string& languageCode);
    dbReference<DbTimeDomain> TimeDomain(const std::string& text);
    static DbSegAttributeField IntField(const std::string& type, int32_t value);
    static DbSegAttributeField TextField(const std::string& type, const std::string& value);
    static DbSegAttributeField NameField(const std::string& type, const dbReference<DbName>& name);
    dbReference<DbSegmentedAttribute> Attribute(const std::vector<DbSegAttributeField>& fields, uint8_t direction = 0);
    // One attribute with an "OC" field; one with an "ON" name field.
    dbReference<DbSegmentedAttribute> OfficialCode(int32_t code);
    dbReference<DbSegmentedAttribute> OfficialName(const std::string& text, const std::string& languageCode);

    // Topology.
    dbReference<DbNewNode> Node(int32_t x, int32_t y, int32_t z = 0);
    dbReference<DbEdge> Edge(const dbReference<DbNewNode>& from, const dbReference<DbNewNode>& to,
                             const std::vector<DbXYZ>& shape = {});
    dbReference<DbFace> Face(const std::vector<FaceEdge>& edges);
    // A square face with four new nodes and edges (counter-clockwise from the lower left corner).
    dbReference<DbFace> SquareFace(int32_t lowX, int32_t lowY, int32_t highX, int32_t highY);

    // Features.
    dbReference<DbPointFeature> Point(int32_t featureClass, const std::vector<dbReference<DbNewNode>>& nodes,
                                      const std::vector<dbReference<DbSegmentedAttribute>>& attributes = {});
    dbReference<DbLineFeature> Line(int32_t featureClass, const std::vector<LineEdge>& edges,
                                    const dbReference<DbPointFeature>& from = {},
                                    const dbReference<DbPointFeature>& to = {},
                                    const std::vector<dbReference<DbSegmentedAttribute>>& attributes = {});
    dbReference<DbAreaFeature> Area(int32_t featureClass, const std::vector<dbReference<DbFace>>& faces,
                                    const std::vector<dbReference<DbSegmentedAttribute>>& attributes = {});
    static DbFeaturePart Part(const dbReference<DbPointFeature>& p);
    static DbFeaturePart Part(const dbReference<DbLineFeature>& l);
    static DbFeaturePart Part(const dbReference<DbAreaFeature>& a);
    static DbFeaturePart Part(const dbReference<DbComplexFeature>& c);
    dbReference<DbComplexFeature> Complex(int32_t featureClass, const std::vector<DbFeaturePart>& parts,
                                          const std::vector<dbReference<DbSegmentedAttribute>>& attributes = {},
                                          const std::string& isoCountryCode = "");
    // One more part of a complex feature (with its back link), after the parts given to Complex().
    void AddComplexPart(const dbReference<DbComplexFeature>& complex, const DbFeaturePart& part);
    dbReference<DbRelationship> Relationship(uint16_t code, const std::vector<DbFeaturePart>& parts,
                                             const std::vector<dbReference<DbSegmentedAttribute>>& attributes = {});

    // Locality index: a locality and the reference of a line feature to it.
    dbReference<DbLocality> Locality(int64_t nameId, const std::string& name, const std::string& languageCode,
                                     const std::string& countryCode = "", int32_t size = 0);
    void AddLocalityReference(const dbReference<DbLineFeature>& line, const dbReference<DbLocality>& locality,
                              uint8_t side = 0, uint16_t priority = 0);

    // The records as described so far, for any field the calls above do not set.
    DbNewNode& EditNode(const dbReference<DbNewNode>& r);
    DbEdge& EditEdge(const dbReference<DbEdge>& r);
    DbFace& EditFace(const dbReference<DbFace>& r);
    DbPointFeature& EditPoint(const dbReference<DbPointFeature>& r);
    DbLineFeature& EditLine(const dbReference<DbLineFeature>& r);
    DbAreaFeature& EditArea(const dbReference<DbAreaFeature>& r);
    DbComplexFeature& EditComplex(const dbReference<DbComplexFeature>& r);
    DbRelationship& EditRelationship(const dbReference<DbRelationship>& r);
    DbLocality& EditLocality(const dbReference<DbLocality>& r);
    DbSegmentedAttribute& EditAttribute(const dbReference<DbSegmentedAttribute>& r);
    // A coordinate list record of its own (for hand-made geometry).
    dbReference<DbXYZCoord> Coordinates(const std::vector<DbXYZ>& points);
    DbXYZCoord& EditCoordinates(const dbReference<DbXYZCoord>& r);

    // Stores everything into db: open read-write, of the GDF schema, with empty tables.
    // Commits at the end.
    void Write(ProDatabase& db) const;
    // Creates (truncates) the file, writes, closes it. Uses a database object of its own, and
    // binds the record classes back to ProDatabase::GDF() afterwards.
    void WriteFile(const std::string& path) const;

private:
    template <class T> static T& At(std::vector<T>& v, oid_t oid, const char* what);
    dbRectangle PointsRect(const std::vector<DbXYZ>& points) const;
    static void Widen(dbRectangle& r, const dbRectangle& add, bool first);
    void AddUses(const DbFeaturePart& part, const DbComplexFeatureUse* complexUse, const DbRelationshipUse* relUse);
    int32_t NextId(int32_t& counter) { return ++counter; }
    int32_t PartId(const DbFeaturePart& part) const;
    template <class T> static void WriteTable(ProDatabase& db, const std::vector<T>& records);

    Flavour m_flavour;
    int32_t m_section = 1;
    DbGDFConfig m_config;
    bool m_coveredSet = false;

    std::vector<DbName> m_names;
    std::vector<DbTimeDomain> m_timeDomains;
    std::vector<DbSegmentedAttribute> m_attributes;
    std::vector<DbComplexFeature> m_complexes;
    std::vector<DbRelationship> m_relationships;
    std::vector<DbEdge> m_edges;
    std::vector<DbFace> m_faces;
    std::vector<DbNewNode> m_nodes;
    std::vector<DbXYZCoord> m_coords;
    std::vector<DbAreaFeature> m_areas;
    std::vector<DbLineFeature> m_lines;
    std::vector<DbPointFeature> m_points;
    std::vector<DbDatasetSectionID> m_sections;
    std::vector<DbLocality> m_localities;

    int32_t m_nameIds = 0, m_timeIds = 0, m_attrIds = 0, m_complexIds = 0, m_relIds = 0, m_edgeIds = 0, m_faceIds = 0,
            m_nodeIds = 0, m_coordIds = 0, m_areaIds = 0, m_lineIds = 0, m_pointIds = 0;
};
