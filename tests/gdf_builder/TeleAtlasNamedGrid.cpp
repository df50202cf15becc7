/*
 * Writes a square street grid with its administrative areas into a builder in one pass. Areas,
 * postal codes and street names are made first and kept in vectors, then the junctions, and
 * finally the road elements, which pick their area, postal code and name by index. Rows are laid
 * before columns, and one running house number continues across both.
 */
#include "tests/gdf_builder/TeleAtlasNamedGrid.h"

#include <string>
#include <vector>

#include "tests/gdf_builder/TeleAtlasLayer.h"
#include "tests/gdf_builder/TeleAtlasTown.h"

// Needs block of at least 1, because it divides by it. A side of 1 gives a single junction and no
// roads; a side of 10 gives 10 * 9 row elements and as many column elements, 180 together.
void WriteTeleAtlasNamedGrid(GDFBuilder& b, int side, int block, bool teleAtlasNumbers,
                             const std::function<void(const dbReference<DbLineFeature>&, int32_t)>& numbers)
{
    TeleAtlasLayer ta(b);
    // Rounds up so that a partial block at the edge still gets an area: side 10 and block 4 give
    // (10 + 3) / 4 = 3 per row, so 9 areas.
    const int perRow = (side + block - 1) / block;
    std::vector<dbReference<DbAreaFeature>> quarters;
    std::vector<DbFeaturePart> parts;
    std::vector<dbReference<DbSegmentedAttribute>> zips;
    for (int q = 0; q < perRow * perRow; ++q) {
        const std::string code = std::to_string(9162000 + q);
        quarters.push_back(
            b.Area(1119, {ta.NextFace()}, {ta.Code(code), ta.OfficialName("Viertel " + std::to_string(q), "GER")}));
        parts.push_back(GDFBuilder::Part(quarters.back()));
        zips.push_back(ta.Run({TAField::Text("5M", std::to_string(10000 + q))}));
    }
    // Areas, state and country are built from the bottom up, since each complex feature needs
    // references to its parts.
    const auto state = b.Complex(1112, parts, {ta.Code("09"), ta.OfficialName("Bayern", "GER")});
    b.Complex(
        1111, {GDFBuilder::Part(state)},
        {ta.Run({TAField::Name("OC", "276", ""), TAField::Name("ON", "Deutschland", "GER"), TAField::Int("1F", 1)})},
        "DEU");
    // One run per street, shared by all its road elements. Rows take the indexes 0 to side - 1 and
    // columns follow from side on.
    std::vector<dbReference<DbSegmentedAttribute>> names;
    for (int i = 0; i < side; ++i)
        names.push_back(ta.Run({TAField::Name("ON", "Reihe " + std::to_string(i), "GER")}));
    for (int i = 0; i < side; ++i)
        names.push_back(ta.Run({TAField::Name("ON", "Spalte " + std::to_string(i), "GER")}));

    std::vector<dbReference<DbNewNode>> nodes(size_t(side) * size_t(side));
    std::vector<dbReference<DbPointFeature>> points(nodes.size());
    // Row by row: with side 10, junction (3, 2) is at 2 * 10 + 3 = 23. The casts come before the
    // multiplication so that it is done in size_t.
    auto index = [side](int i, int j) { return size_t(j) * size_t(side) + size_t(i); };
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            nodes[index(i, j)] = b.Node(200 * i, 1000 + 200 * j);
            points[index(i, j)] = b.Point(4120, {nodes[index(i, j)]});
            b.EditPoint(points[index(i, j)]).m_exportZone = 1;
        }
    int32_t number = 1;
    auto road = [&](int i, int j, int ni, int nj, const dbReference<DbSegmentedAttribute>& name) {
        // The start junction decides the area, also for an element that crosses into the next
        // block. With side 10 and block 4, a road starting at (9, 5) gets 1 * 3 + 2 = 5.
        const int q = (j / block) * perRow + i / block;
        std::vector<dbReference<DbSegmentedAttribute>> runs{name, zips[size_t(q)]};
        if (teleAtlasNumbers)
            runs.push_back(ta.Run(
                {TAField::Int("HS", 1), TAField::Int("4L", 2), TAField::Int("4R", 2),
                 TAField::Text("RS", std::to_string(number + 1)), TAField::Text("LS", std::to_string(number)),
                 TAField::Text("RE", std::to_string(number + 9)), TAField::Text("LE", std::to_string(number + 8))}));
        const auto line = b.Line(4110, {{b.Edge(nodes[index(i, j)], nodes[index(ni, nj)]), 0}}, points[index(i, j)],
                                 points[index(ni, nj)], runs);
        SetTownRoadAttributes(b.EditLine(line));
        b.Relationship(1001, {GDFBuilder::Part(line), GDFBuilder::Part(quarters[size_t(q)])});
        // The callback runs after the line has its attributes and its area relationship. An empty
        // function, the default, is skipped, and the roads then get no numbers from here.
        if (!teleAtlasNumbers && numbers)
            numbers(line, number);
        // Wraps after 9001 has been used, so numbers repeat from the 902nd road element on.
        number = number > 9000 ? 1 : number + 10;
    };
    for (int j = 0; j < side; ++j)
        for (int i = 0; i + 1 < side; ++i)
            road(i, j, i + 1, j, names[size_t(j)]);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j + 1 < side; ++j)
            road(i, j, i, j + 1, names[size_t(side + i)]);
    b.Config().m_exportZoneList.push_back(DbExportZone(1));
}
