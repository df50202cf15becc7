// Test support: a GDF source database written from a description in code.

#include "tests/gdf_builder/GDFBuilder.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "DatabaseInterface/Schemas.h"

namespace {
// Turns the size of a table right after a push_back into a reference to the record just added.
// Object ids count from 1, so the third record has id 3 and sits at index 2. WriteTable later
// checks that the database hands out the same ids.
template <class T> dbReference<T> RefOf(size_t count)
{
    return dbReference<T>(oid_t(count));
}
} // namespace

// Starts with one section registered, dataset 1 and section 1 under id 1. Section(1, 1) therefore
// finds this entry, and the first new pair gets id 2.
GDFBuilder::GDFBuilder(Flavour flavour) : m_flavour(flavour)
{
    m_config.m_format = flavour == TeleAtlas ? 1 : 0;
    m_config.m_supplier = flavour == TeleAtlas ? 1 : 0;
    DbDatasetSectionID s;
    s.m_datasetID = 1;
    s.m_sectionID = 1;
    s.m_datasetSectionID = 1;
    m_sections.push_back(s);
}

// Resolves a 1-based object id to its record, id 1 being index 0. Id 0, the null reference, and
// ids past the end throw, with what naming the kind of record in the message. The result points
// into the vector, so it must not be kept across a push_back to the same table.
template <class T> T& GDFBuilder::At(std::vector<T>& v, oid_t oid, const char* what)
{
    if (oid == 0 || oid > v.size())
        throw std::runtime_error(std::string("GDFBuilder: unknown ") + what + " reference " + std::to_string(oid));
    return v[oid - 1];
}

// Makes the pair the current section and returns its id. A known pair is found again and keeps its
// id; an unknown one is appended with the next number, so calling this repeatedly with the same
// pair adds no record.
int32_t GDFBuilder::Section(int32_t datasetId, int32_t sectionId)
{
    for (const DbDatasetSectionID& s : m_sections)
        if (s.m_datasetID == datasetId && s.m_sectionID == sectionId)
            return m_section = s.m_datasetSectionID;
    DbDatasetSectionID s;
    s.m_datasetID = datasetId;
    s.m_sectionID = sectionId;
    s.m_datasetSectionID = int32_t(m_sections.size()) + 1;
    m_sections.push_back(s);
    return m_section = s.m_datasetSectionID;
}

// ---- names and attributes --------------------------------------------------------------------

dbReference<DbName> GDFBuilder::Name(const std::string& text, const std::string& languageCode)
{
    DbName n;
    // The combined id is separate from the object id: it comes from a counter kept for this kind
    // of record, while the object id follows from the place in the vector. Where other records
    // store a plain id beside a reference, they take the low 32 bits of the combined id.
    n.m_combinedNameId = Combined(NextId(m_nameIds));
    n.m_languageCode = languageCode;
    n.m_text = text;
    // Equal texts are not merged; two calls with the same text give two records and two
    // references.
    m_names.push_back(n);
    return RefOf<DbName>(m_names.size());
}

dbReference<DbTimeDomain> GDFBuilder::TimeDomain(const std::string& text)
{
    DbTimeDomain t;
    t.m_combinedTimeDomainId = Combined(NextId(m_timeIds));
    t.m_timeDomain = text;
    m_timeDomains.push_back(t);
    return RefOf<DbTimeDomain>(m_timeDomains.size());
}

// Fills the type and the integer value only. TextField and NameField do the same for their own
// member, so each helper's field carries one kind of value and leaves the others at their
// defaults.
DbSegAttributeField GDFBuilder::IntField(const std::string& type, int32_t value)
{
    DbSegAttributeField f;
    f.m_type = type;
    f.m_valueInt = value;
    return f;
}

DbSegAttributeField GDFBuilder::TextField(const std::string& type, const std::string& value)
{
    DbSegAttributeField f;
    f.m_type = type;
    f.m_valueString = value;
    return f;
}

// The reference is stored as given and is not resolved here, so the name must come from Name() of
// the same builder.
DbSegAttributeField GDFBuilder::NameField(const std::string& type, const dbReference<DbName>& name)
{
    DbSegAttributeField f;
    f.m_type = type;
    f.m_name = name;
    return f;
}

// Stores all fields as one attribute record, in the order given. The returned reference can be
// passed to several features, since they keep references to the attribute and not copies of it.
dbReference<DbSegmentedAttribute> GDFBuilder::Attribute(const std::vector<DbSegAttributeField>& fields,
                                                        uint8_t direction)
{
    DbSegmentedAttribute a;
    a.m_combinedSegAttributeId = Combined(NextId(m_attrIds));
    a.m_attributeDirection = direction;
    a.m_fieldList.assign(fields.begin(), fields.end());
    m_attributes.push_back(a);
    return RefOf<DbSegmentedAttribute>(m_attributes.size());
}

dbReference<DbSegmentedAttribute> GDFBuilder::OfficialCode(int32_t code)
{
    return Attribute({IntField("OC", code)});
}

// Adds two records: the name first, because the "ON" field needs its reference, then the attribute
// holding that field.
dbReference<DbSegmentedAttribute> GDFBuilder::OfficialName(const std::string& text, const std::string& languageCode)
{
    return Attribute({NameField("ON", Name(text, languageCode))});
}

// ---- topology --------------------------------------------------------------------------------

dbRectangle GDFBuilder::PointsRect(const std::vector<DbXYZ>& points) const
{
    // Stays a default rectangle when there are no points.
    dbRectangle r;
    for (size_t i = 0; i < points.size(); ++i)
        Widen(r, dbRectangle(points[i].m_x, points[i].m_y, points[i].m_x, points[i].m_y), i == 0);
    return r;
}

// Grows r to the bounding box of r and add. For example, (0, 0, 10, 10) widened by (5, -3, 20, 4)
// becomes (0, -3, 20, 10). With first set, r is replaced, so that whatever a default rectangle
// holds does not enter the minimum and maximum.
void GDFBuilder::Widen(dbRectangle& r, const dbRectangle& add, bool first)
{
    if (first) {
        r = add;
        return;
    }
    r = dbRectangle(std::min(r.lowX(), add.lowX()), std::min(r.lowY(), add.lowY()), std::max(r.highX(), add.highX()),
                    std::max(r.highY(), add.highY()));
}

dbReference<DbXYZCoord> GDFBuilder::Coordinates(const std::vector<DbXYZ>& points)
{
    DbXYZCoord c;
    c.m_combinedXyzId = Combined(NextId(m_coordIds));
    c.m_coordList.assign(points.begin(), points.end());
    m_coords.push_back(c);
    return RefOf<DbXYZCoord>(m_coords.size());
}

// A node keeps its position in a coordinate record of its own with a single point. Edge and Line
// read the position back from there, not from the node's rectangle, which has no z.
dbReference<DbNewNode> GDFBuilder::Node(int32_t x, int32_t y, int32_t z)
{
    dbReference<DbXYZCoord> xyz = Coordinates({DbXYZ(x, y, z)});
    DbNewNode n;
    n.m_combinedNodeID = Combined(NextId(m_nodeIds));
    // Coordinates() has just appended this node's record, so back() is that record. Another
    // coordinate record added in between would give the node a wrong id.
    n.m_xyzID = int32_t(m_coords.back().m_combinedXyzId & 0xFFFFFFFF);
    n.m_xyz = xyz;
    n.m_rect = dbRectangle(x, y, x, y);
    m_nodes.push_back(n);
    // The covered area of the configuration grows with nodes alone; the shape points of an edge do
    // not extend it.
    Widen(m_config.m_coveredArea, n.m_rect, !m_coveredSet);
    m_coveredSet = true;
    return RefOf<DbNewNode>(m_nodes.size());
}

// Joins two existing nodes. The shape holds only the points between them, in the direction from
// from to to; the end points come from the nodes and are not repeated in the geometry record.
dbReference<DbEdge> GDFBuilder::Edge(const dbReference<DbNewNode>& from, const dbReference<DbNewNode>& to,
                                     const std::vector<DbXYZ>& shape)
{
    const DbNewNode a = At(m_nodes, from.getOid(), "node");
    const DbNewNode b = At(m_nodes, to.getOid(), "node");
    DbEdge e;
    e.m_combinedEdgeId = Combined(NextId(m_edgeIds));
    e.m_fromNodeId = int32_t(a.m_combinedNodeID & 0xFFFFFFFF);
    e.m_toNodeId = int32_t(b.m_combinedNodeID & 0xFFFFFFFF);
    e.m_fromNode = from;
    e.m_toNode = to;
    // Collects the whole course of the edge for its rectangle, as copies, so the Coordinates()
    // call below may reallocate m_coords without harm. An edge from (0, 0) to (100, 0) with the
    // shape point (50, 40) gets the rectangle (0, 0, 100, 40).
    std::vector<DbXYZ> all = {At(m_coords, a.m_xyz.getOid(), "coordinates").m_coordList.at(0)};
    // A straight edge gets no geometry record, and m_geometryPresent keeps its default; Line tests
    // that flag before it follows the geometry reference.
    if (!shape.empty()) {
        e.m_geometry = Coordinates(shape);
        e.m_geometryPresent = true;
        e.m_geometryId = int32_t(m_coords.back().m_combinedXyzId & 0xFFFFFFFF);
        all.insert(all.end(), shape.begin(), shape.end());
    }
    all.push_back(At(m_coords, b.m_xyz.getOid(), "coordinates").m_coordList.at(0));
    e.m_rect = PointsRect(all);
    m_edges.push_back(e);
    return RefOf<DbEdge>(m_edges.size());
}

// Keeps the edges in the order given, each with its orientation, so the caller passes them as they
// run round the face. The rectangle is the union of the edges' rectangles and thus includes their
// shape points.
dbReference<DbFace> GDFBuilder::Face(const std::vector<FaceEdge>& edges)
{
    DbFace f;
    f.m_combinedFaceId = Combined(NextId(m_faceIds));
    for (size_t i = 0; i < edges.size(); ++i) {
        const DbEdge& e = At(m_edges, edges[i].edge.getOid(), "edge");
        DbFaceEdge fe;
        fe.m_edgeId = int32_t(e.m_combinedEdgeId & 0xFFFFFFFF);
        fe.m_orient = edges[i].orient;
        fe.m_edge = edges[i].edge;
        f.m_edgeList.push_back(fe);
        Widen(f.m_rect, e.m_rect, i == 0);
    }
    m_faces.push_back(f);
    return RefOf<DbFace>(m_faces.size());
}

// Builds a box from four new nodes and four new edges, counter-clockwise from the lower left
// corner. Neighbouring boxes made this way share neither nodes nor edges.
dbReference<DbFace> GDFBuilder::SquareFace(int32_t lowX, int32_t lowY, int32_t highX, int32_t highY)
{
    auto a = Node(lowX, lowY), b = Node(highX, lowY), c = Node(highX, highY), d = Node(lowX, highY);
    // A braced list is evaluated left to right, so the edges are numbered in the order south,
    // east, north, west. Each runs in the direction of the ring, hence the same orientation 0 for
    // all four.
    return Face({{Edge(a, b), 0}, {Edge(b, c), 0}, {Edge(c, d), 0}, {Edge(d, a), 0}});
}

// ---- features --------------------------------------------------------------------------------

namespace {
template <class R>
void SetAttributes(R& record, const std::vector<dbReference<DbSegmentedAttribute>>& attributes,
                   const std::vector<DbSegmentedAttribute>& all)
{
    // Fills two parallel lists, the references and the plain ids, so entry k of both means the
    // same attribute. A null or unknown reference throws.
    for (const auto& a : attributes) {
        if (a.isNull() || a.getOid() > all.size())
            throw std::runtime_error("GDFBuilder: unknown segmented attribute reference");
        record.m_segAttributeList.push_back(a);
        record.m_segAttributeIdList.push_back(int32_t(all[a.getOid() - 1].m_combinedSegAttributeId & 0xFFFFFFFF));
    }
}
} // namespace

// A point feature may lie on several nodes; its rectangle then spans them all. The node references
// and node ids are kept as parallel lists.
dbReference<DbPointFeature> GDFBuilder::Point(int32_t featureClass, const std::vector<dbReference<DbNewNode>>& nodes,
                                              const std::vector<dbReference<DbSegmentedAttribute>>& attributes)
{
    DbPointFeature p;
    p.m_combinedPointFeatureId = Combined(NextId(m_pointIds));
    p.m_featureClassCode = featureClass;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const DbNewNode& n = At(m_nodes, nodes[i].getOid(), "node");
        p.m_nodeList.push_back(nodes[i]);
        p.m_nodeIdList.push_back(int32_t(n.m_combinedNodeID & 0xFFFFFFFF));
        Widen(p.m_rect, n.m_rect, i == 0);
    }
    SetAttributes(p, attributes, m_attributes);
    m_points.push_back(p);
    return RefOf<DbPointFeature>(m_points.size());
}

// Builds a line from existing edges, passed in the order in which the line runs through them. The
// line holds its own copy of the complete course, and its end points, when given, get a reference
// back to the line.
dbReference<DbLineFeature> GDFBuilder::Line(int32_t featureClass, const std::vector<LineEdge>& edges,
                                            const dbReference<DbPointFeature>& from,
                                            const dbReference<DbPointFeature>& to,
                                            const std::vector<dbReference<DbSegmentedAttribute>>& attributes)
{
    DbLineFeature l;
    l.m_combinedLineFeatureId = Combined(NextId(m_lineIds));
    l.m_featureClassCode = featureClass;
    for (const LineEdge& le : edges) {
        const DbEdge& e = At(m_edges, le.edge.getOid(), "edge");
        DbLineFeatureEdge x;
        x.m_edgeId = int32_t(e.m_combinedEdgeId & 0xFFFFFFFF);
        x.m_edge = le.edge;
        x.m_lineDirection = le.direction;
        l.m_edgeList.push_back(x);
        // The edge's points in line direction.
        std::vector<DbXYZ> pts = {
            At(m_coords, At(m_nodes, e.m_fromNode.getOid(), "node").m_xyz.getOid(), "coordinates").m_coordList.at(0)};
        if (e.m_geometryPresent)
            for (const DbXYZ& s : At(m_coords, e.m_geometry.getOid(), "coordinates").m_coordList)
                pts.push_back(s);
        pts.push_back(
            At(m_coords, At(m_nodes, e.m_toNode.getOid(), "node").m_xyz.getOid(), "coordinates").m_coordList.at(0));
        // A non-zero direction means the line runs against the edge, from its to node to its from
        // node, so the points are turned round before they are appended.
        if (le.direction != 0)
            std::reverse(pts.begin(), pts.end());
        // Consecutive edges share their joining node, whose point would otherwise appear twice.
        // Edges (0, 0) to (100, 0) and (100, 0) to (100, 100) give three points, not four. Only
        // equal neighbours are dropped, so a closed line still ends on its first point.
        for (const DbXYZ& p : pts)
            if (l.m_coordList.empty() || l.m_coordList.back() != p)
                l.m_coordList.push_back(p);
    }
    l.m_rect = PointsRect(std::vector<DbXYZ>(l.m_coordList.begin(), l.m_coordList.end()));
    // The line is not stored yet, but its id is already fixed as the next one: nothing before the
    // push_back below adds to m_lines. The end points need it for their back references.
    const dbReference<DbLineFeature> self = RefOf<DbLineFeature>(m_lines.size() + 1);
    if (!from.isNull()) {
        DbPointFeature& p = At(m_points, from.getOid(), "point feature");
        l.m_fromPoint = from;
        l.m_fromPointIdPresent = true;
        l.m_fromPointId = int32_t(p.m_combinedPointFeatureId & 0xFFFFFFFF);
        p.m_usedInLineFeature.push_back(self);
    }
    if (!to.isNull()) {
        DbPointFeature& p = At(m_points, to.getOid(), "point feature");
        l.m_toPoint = to;
        l.m_toPointIdPresent = true;
        l.m_toPointId = int32_t(p.m_combinedPointFeatureId & 0xFFFFFFFF);
        // A line that starts and ends at the same point feature is entered there once, not twice.
        if (to != from)
            p.m_usedInLineFeature.push_back(self);
    }
    SetAttributes(l, attributes, m_attributes);
    m_lines.push_back(l);
    return self;
}

// The rectangle is the union of the faces' rectangles, so an area of several separate faces gets
// one box around them all.
dbReference<DbAreaFeature> GDFBuilder::Area(int32_t featureClass, const std::vector<dbReference<DbFace>>& faces,
                                            const std::vector<dbReference<DbSegmentedAttribute>>& attributes)
{
    DbAreaFeature a;
    a.m_combinedAreaFeatureId = Combined(NextId(m_areaIds));
    a.m_featureClassCode = featureClass;
    for (size_t i = 0; i < faces.size(); ++i) {
        const DbFace& f = At(m_faces, faces[i].getOid(), "face");
        a.m_faceList.push_back(faces[i]);
        a.m_faceIdList.push_back(int32_t(f.m_combinedFaceId & 0xFFFFFFFF));
        Widen(a.m_rect, f.m_rect, i == 0);
    }
    SetAttributes(a, attributes, m_attributes);
    m_areas.push_back(a);
    return RefOf<DbAreaFeature>(m_areas.size());
}

// The Part overloads set the category and the one reference that belongs to it. AddUses and PartId
// choose the table by that category. The feature id is filled in only when the part is stored in a
// complex feature or a relationship.
DbFeaturePart GDFBuilder::Part(const dbReference<DbPointFeature>& p)
{
    DbFeaturePart x;
    x.m_featureCategory = kPoint;
    x.m_point = p;
    return x;
}

DbFeaturePart GDFBuilder::Part(const dbReference<DbLineFeature>& l)
{
    DbFeaturePart x;
    x.m_featureCategory = kLine;
    x.m_line = l;
    return x;
}

DbFeaturePart GDFBuilder::Part(const dbReference<DbAreaFeature>& a)
{
    DbFeaturePart x;
    x.m_featureCategory = kArea;
    x.m_area = a;
    return x;
}

DbFeaturePart GDFBuilder::Part(const dbReference<DbComplexFeature>& c)
{
    DbFeaturePart x;
    x.m_featureCategory = kComplex;
    x.m_complex = c;
    return x;
}

// Writes the back reference into the feature a part stands for. Callers pass either cu or ru and
// null for the other. A part whose feature does not exist throws, so features must be added before
// the complex features and relationships that contain them.
void GDFBuilder::AddUses(const DbFeaturePart& part, const DbComplexFeatureUse* cu, const DbRelationshipUse* ru)
{
    // Generic because the four record types are different classes that share the names of these
    // two lists.
    auto add = [&](auto& record) {
        if (cu)
            record.m_usedInComplexFeature.push_back(*cu);
        if (ru)
            record.m_usedInRelationship.push_back(*ru);
    };
    switch (part.m_featureCategory) {
    case kPoint:
        add(At(m_points, part.m_point.getOid(), "point feature"));
        break;
    case kLine:
        add(At(m_lines, part.m_line.getOid(), "line feature"));
        break;
    case kArea:
        add(At(m_areas, part.m_area.getOid(), "area feature"));
        break;
    case kComplex:
        add(At(m_complexes, part.m_complex.getOid(), "complex feature"));
        break;
    default:
        throw std::runtime_error("GDFBuilder: part without a feature category");
    }
}

namespace {
// The GDF id of a part's feature.
template <class V> int32_t LowId(const V& v, oid_t oid, int64_t (*get)(const typename V::value_type&))
{
    // Gives 0 for a reference that does not resolve, where At would throw. The callers in this
    // builder run AddUses first, which has already thrown in that case.
    return oid == 0 || oid > v.size() ? 0 : int32_t(get(v[oid - 1]) & 0xFFFFFFFF);
}
} // namespace

// Creates a complex feature and links both ways: its part list names the parts, and each part
// records its use in the complex feature.
dbReference<DbComplexFeature> GDFBuilder::Complex(int32_t featureClass, const std::vector<DbFeaturePart>& parts,
                                                  const std::vector<dbReference<DbSegmentedAttribute>>& attributes,
                                                  const std::string& isoCountryCode)
{
    DbComplexFeature c;
    c.m_combinedComplexFeatureId = Combined(NextId(m_complexIds));
    c.m_featureClassCode = featureClass;
    c.m_isoCountryCode = isoCountryCode;
    SetAttributes(c, attributes, m_attributes);
    const dbReference<DbComplexFeature> self = RefOf<DbComplexFeature>(m_complexes.size() + 1);
    // Stored before the parts are handled, so from here on the copy in m_complexes is the one to
    // change; c is no longer read.
    m_complexes.push_back(c);
    DbComplexFeatureUse use;
    use.m_featureClassCode = featureClass;
    use.m_complexFeature = self;
    // Taken by value, so the feature id can be set without changing the caller's list.
    for (DbFeaturePart part : parts) {
        AddUses(part, &use, nullptr);
        part.m_featureId = PartId(part);
        m_complexes[self.getOid() - 1].m_partList.push_back(part);
    }
    // Only features of class 1111 announce their country in the configuration, and each code is
    // listed once however many such features carry it.
    if (featureClass == 1111 && !isoCountryCode.empty() &&
        std::find(m_config.m_isoCountryCodeList.begin(), m_config.m_isoCountryCodeList.end(), isoCountryCode) ==
            m_config.m_isoCountryCodeList.end())
        m_config.m_isoCountryCodeList.push_back(isoCountryCode);
    return self;
}

// Adds a part to a complex feature that already exists, with the same two-way link as Complex().
// Both references are resolved before anything is changed, so an unknown one throws and leaves the
// records as they were.
void GDFBuilder::AddComplexPart(const dbReference<DbComplexFeature>& complex, const DbFeaturePart& part)
{
    DbComplexFeatureUse use;
    use.m_featureClassCode = At(m_complexes, complex.getOid(), "complex feature").m_featureClassCode;
    use.m_complexFeature = complex;
    AddUses(part, &use, nullptr);
    DbFeaturePart stored = part;
    stored.m_featureId = PartId(part);
    m_complexes[complex.getOid() - 1].m_partList.push_back(stored);
}

int32_t GDFBuilder::PartId(const DbFeaturePart& part) const
{
    // The lambdas capture nothing and so convert to the plain function pointer LowId takes; each
    // reads the combined id under the name it has in its record type.
    switch (part.m_featureCategory) {
    case kPoint:
        return LowId(m_points, part.m_point.getOid(),
                     [](const DbPointFeature& r) { return r.m_combinedPointFeatureId; });
    case kLine:
        return LowId(m_lines, part.m_line.getOid(), [](const DbLineFeature& r) { return r.m_combinedLineFeatureId; });
    case kArea:
        return LowId(m_areas, part.m_area.getOid(), [](const DbAreaFeature& r) { return r.m_combinedAreaFeatureId; });
    case kComplex:
        return LowId(m_complexes, part.m_complex.getOid(),
                     [](const DbComplexFeature& r) { return r.m_combinedComplexFeatureId; });
    default:
        return 0;
    }
}

dbReference<DbRelationship> GDFBuilder::Relationship(uint16_t code, const std::vector<DbFeaturePart>& parts,
                                                     const std::vector<dbReference<DbSegmentedAttribute>>& attributes)
{
    DbRelationship r;
    r.m_combinedRelationshipId = Combined(NextId(m_relIds));
    r.m_relationshipCode = code;
    SetAttributes(r, attributes, m_attributes);
    // As in Line, the id is known before the record is stored, which lets the parts refer to a
    // relationship that is appended only at the end.
    const dbReference<DbRelationship> self = RefOf<DbRelationship>(m_relationships.size() + 1);
    DbRelationshipUse use;
    use.m_relationshipCode = code;
    use.m_relationship = self;
    for (DbFeaturePart part : parts) {
        AddUses(part, nullptr, &use);
        part.m_featureId = PartId(part);
        r.m_partList.push_back(part);
    }
    m_relationships.push_back(r);
    return self;
}

// The name id is the caller's own number, not one drawn from a counter as for the other records.
// The name also serves unchanged as the key.
dbReference<DbLocality> GDFBuilder::Locality(int64_t nameId, const std::string& name, const std::string& languageCode,
                                             const std::string& countryCode, int32_t size)
{
    DbLocality l;
    l.m_nameId = nameId;
    l.m_name = name;
    l.m_nameKey = name;
    l.m_languageCode = languageCode;
    l.m_countryCode = countryCode;
    l.m_locSize = size;
    m_localities.push_back(l);
    return RefOf<DbLocality>(m_localities.size());
}

// Attaches a locality to one side of a line. The reference holds both the locality's object id and
// a copy of its name id, so the locality must have its final name id by now.
void GDFBuilder::AddLocalityReference(const dbReference<DbLineFeature>& line, const dbReference<DbLocality>& locality,
                                      uint8_t side, uint16_t priority)
{
    const DbLocality& loc = At(m_localities, locality.getOid(), "locality");
    DbLocalityReference r;
    r.m_side = side;
    r.m_nameId = loc.m_nameId;
    r.m_priority = priority;
    r.m_locality = locality;
    At(m_lines, line.getOid(), "line feature").m_localityReferences.push_back(r);
}

// ---- editing ---------------------------------------------------------------------------------

DbNewNode& GDFBuilder::EditNode(const dbReference<DbNewNode>& r)
{
    // The Edit methods give direct access to a stored record, valid until the next record of that
    // kind is added. Values derived earlier are not recomputed: moving a node's rectangle here
    // leaves the rectangles of its edges, points and lines as they were.
    return At(m_nodes, r.getOid(), "node");
}
DbEdge& GDFBuilder::EditEdge(const dbReference<DbEdge>& r)
{
    return At(m_edges, r.getOid(), "edge");
}
DbFace& GDFBuilder::EditFace(const dbReference<DbFace>& r)
{
    return At(m_faces, r.getOid(), "face");
}
DbPointFeature& GDFBuilder::EditPoint(const dbReference<DbPointFeature>& r)
{
    return At(m_points, r.getOid(), "point feature");
}
DbLineFeature& GDFBuilder::EditLine(const dbReference<DbLineFeature>& r)
{
    return At(m_lines, r.getOid(), "line feature");
}
DbAreaFeature& GDFBuilder::EditArea(const dbReference<DbAreaFeature>& r)
{
    return At(m_areas, r.getOid(), "area feature");
}
// A changed feature class does not reach the uses already recorded in the parts, which hold a copy
// of it.
DbComplexFeature& GDFBuilder::EditComplex(const dbReference<DbComplexFeature>& r)
{
    return At(m_complexes, r.getOid(), "complex feature");
}
// Likewise, the parts hold a copy of the relationship code from the time the relationship was
// made.
DbRelationship& GDFBuilder::EditRelationship(const dbReference<DbRelationship>& r)
{
    return At(m_relationships, r.getOid(), "relationship");
}
DbLocality& GDFBuilder::EditLocality(const dbReference<DbLocality>& r)
{
    return At(m_localities, r.getOid(), "locality");
}
DbSegmentedAttribute& GDFBuilder::EditAttribute(const dbReference<DbSegmentedAttribute>& r)
{
    return At(m_attributes, r.getOid(), "segmented attribute");
}
// Edges, faces and lines created later see the changed points; a line made before keeps the course
// it copied, and existing rectangles stay too.
DbXYZCoord& GDFBuilder::EditCoordinates(const dbReference<DbXYZCoord>& r)
{
    return At(m_coords, r.getOid(), "coordinates");
}

// ---- writing ---------------------------------------------------------------------------------

template <class T> void GDFBuilder::WriteTable(ProDatabase& db, const std::vector<T>& records)
{
    // References were worked out as index plus one, which can only hold if the table starts out
    // empty.
    if (db.CountRecords(T::DbTable(), nullptr) != 0)
        throw std::runtime_error(std::string("GDFBuilder: table ") + T::DbTableName() + " is not empty");
    for (size_t i = 0; i < records.size(); ++i) {
        oid_t oid = db.InsertRecord(T::DbTable(), &records[i]);
        // A different id would make references in other records point at the wrong record, so the
        // write stops here.
        if (oid != oid_t(i + 1))
            throw std::runtime_error(std::string("GDFBuilder: ") + T::DbTableName() + " record " +
                                     std::to_string(i + 1) + " got object id " + std::to_string(oid));
    }
}

// Writes all tables and commits once at the end; when a table throws, this method does not reach
// its commit. The builder itself is not changed, so it can be written to several databases.
void GDFBuilder::Write(ProDatabase& db) const
{
    if (!db.isOpen() || db.isReadOnly() || db.FindTable("DbLineFeature") == nullptr ||
        db.FindTable("DbGDFConfig") == nullptr)
        throw std::runtime_error("GDFBuilder: the database is not an open, writable GDF database");
    // The order of the tables is free as far as references go: all object ids were fixed while
    // building, and a record may refer to one in a table written later.
    WriteTable(db, m_names);
    WriteTable(db, m_timeDomains);
    WriteTable(db, m_attributes);
    WriteTable(db, m_complexes);
    WriteTable(db, m_relationships);
    WriteTable(db, m_edges);
    WriteTable(db, m_faces);
    WriteTable(db, m_nodes);
    WriteTable(db, m_coords);
    WriteTable(db, m_areas);
    WriteTable(db, m_lines);
    WriteTable(db, m_points);
    // The single configuration record goes through the same path as the others, which also checks
    // that it gets object id 1.
    WriteTable(db, std::vector<DbGDFConfig>{m_config});
    WriteTable(db, m_sections);
    WriteTable(db, m_localities);
    db.commit();
}

void GDFBuilder::WriteFile(const std::string& path) const
{
    // The result is ignored because the file need not exist; a path that cannot be written shows
    // up when the database is opened.
    std::remove(path.c_str());
    ProDatabase db(GDFSchema());
    if (!db.open(path, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate))
        throw std::runtime_error("GDFBuilder: cannot create " + path);
    // Ties the record classes to this database for the inserts. Both ways out below close it and
    // then bind the classes to ProDatabase::GDF() again, so that code running afterwards does not
    // work on a closed database.
    db.BindRecordClasses();
    try {
        Write(db);
    } catch (...) {
        // Closing and rebinding come before the rethrow, so the caller gets the original error
        // with the bindings already restored.
        db.close();
        ProDatabase::GDF().BindRecordClasses();
        throw;
    }
    db.close();
    ProDatabase::GDF().BindRecordClasses();
}
