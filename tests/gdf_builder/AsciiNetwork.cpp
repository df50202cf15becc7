// Test support: a road network drawn as text.

#include "tests/gdf_builder/AsciiNetwork.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>
#include <utility>

namespace {

struct Step {
    int dc = 0, dr = 0; // column and row change; rows grow downwards
    bool operator==(const Step& o) const { return dc == o.dc && dr == o.dr; }
};

// Tried in this order from each letter, so it fixes the order in which roads are traced and
// written: right, left, down, up, then the diagonals.
const Step kSteps[8] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};

// 'v' is the downward arrow and so cannot name a junction; 'V' can. The cast is needed because
// isalpha is undefined for negative char values.
bool IsLetter(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0 && c != 'v';
}

// Whether a road drawn with c may be travelled in the step s.
bool Carries(char c, const Step& s)
{
    // Arrows carry both ways along their axis, because a one-way road may be traced against its
    // arrow.
    switch (c) {
    case '-':
    case '~':
    case '<':
    case '>':
        return s.dr == 0;
    case '|':
    case '^':
    case 'v':
        return s.dc == 0;
    case '/':
        // Rows grow downwards, so a slash takes column +1 with row -1, or the reverse; a backslash
        // changes both with the same sign.
        return s.dc == -s.dr && s.dc != 0;
    case '\\':
        return s.dc == s.dr && s.dc != 0;
    case '+':
        return true;
    default:
        return false;
    }
}

Step Arrow(char c)
{
    switch (c) {
    case '>':
        return {1, 0};
    case '<':
        return {-1, 0};
    case '^':
        return {0, -1};
    default:
        return {0, 1};
    }
}

std::string Where(int row, int col)
{
    return "row " + std::to_string(row) + " column " + std::to_string(col);
}

// One road as traced from its first letter.
struct Trace {
    char from = 0, to = 0;
    std::vector<std::pair<int, int>> corners; // row, column
    bool ferry = false;
    int oneWay = 0; // 0 none, 2 in trace direction, 3 against it
};

} // namespace

// Works in three passes: a node and a point for each letter, then the traces of the roads, then
// their records. The junctions come first because a road may end at a letter further down. An
// error found while tracing throws when the junctions are already in the builder.
AsciiNetwork::AsciiNetwork(GDFBuilder& builder, const std::vector<std::string>& drawing,
                           const std::map<std::string, AsciiRoadStyle>& styles)
    : m_builder(builder)
{
    const int rows = int(drawing.size());
    // Cells outside the drawing read as blank, so rows may differ in length and the tracing needs
    // no bounds checks of its own.
    auto at = [&](int r, int c) -> char {
        if (r < 0 || r >= rows || c < 0 || c >= int(drawing[size_t(r)].size()))
            return ' ';
        return drawing[size_t(r)][size_t(c)];
    };
    auto xOf = [](int c) { return int32_t(c) * kColumn; };
    // With three rows, row 0 lies at y 200 and row 2 at y 0.
    auto yOf = [&](int r) { return int32_t(rows - 1 - r) * kRow; };

    // Junctions in reading order.
    std::vector<std::pair<int, int>> letters;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < int(drawing[size_t(r)].size()); ++c) {
            const char ch = at(r, c);
            if (!IsLetter(ch))
                continue;
            if (m_junctions.count(ch) != 0)
                throw std::runtime_error(std::string("AsciiNetwork: letter ") + ch + " used twice");
            Junction j;
            j.x = xOf(c);
            j.y = yOf(r);
            j.node = m_builder.Node(j.x, j.y);
            j.point = m_builder.Point(4120, {j.node});
            m_builder.EditPoint(j.point).m_exportZone = 1;
            m_junctions[ch] = j;
            letters.emplace_back(r, c);
        }

    // Roads, traced from each letter in reading order.
    std::set<std::pair<int, int>> used;
    std::vector<Trace> traces;
    for (const auto& [r0, c0] : letters) {
        for (const Step& first : kSteps) {
            int r = r0 + first.dr, c = c0 + first.dc;
            // The test of used cells keeps a road from being traced again from its far letter. A
            // '+' carries every direction, so one next to a letter, even diagonally, starts a road
            // there.
            if (!Carries(at(r, c), first) || used.count({r, c}) != 0)
                continue;
            Trace t;
            t.from = at(r0, c0);
            Step step = first;
            for (;;) {
                const char ch = at(r, c);
                // Letters are not marked as used, so that several roads can meet at one.
                if (IsLetter(ch)) {
                    t.to = ch;
                    break;
                }
                // A cell belongs to one road; running into another road's cell is refused just
                // like a gap.
                if (!Carries(ch, step) || used.count({r, c}) != 0)
                    throw std::runtime_error("AsciiNetwork: the road from " + std::string(1, t.from) +
                                             " ends nowhere at " + Where(r, c));
                used.insert({r, c});
                if (ch == '~')
                    t.ferry = true;
                // Carries has already matched the axis, so the arrow points either along the step
                // or against it: '<' met while tracing to the right gives 3. With several arrows
                // the last one counts.
                if (ch == '>' || ch == '<' || ch == '^' || ch == 'v')
                    t.oneWay = Arrow(ch) == step ? 2 : 3;
                if (ch == '+') {
                    t.corners.emplace_back(r, c);
                    // The one way on from the corner, not back where the road came from.
                    bool found = false;
                    Step next;
                    for (const Step& s : kSteps) {
                        // The road cells behind are used already, but the starting letter is not;
                        // without this test a corner right after it would lead back to it.
                        if (s.dc == -step.dc && s.dr == -step.dr)
                            continue;
                        const char n = at(r + s.dr, c + s.dc);
                        if (used.count({r + s.dr, c + s.dc}) != 0 || !(IsLetter(n) || Carries(n, s)))
                            continue;
                        if (found)
                            throw std::runtime_error("AsciiNetwork: corner with two ways on at " + Where(r, c));
                        found = true;
                        next = s;
                    }
                    if (!found)
                        throw std::runtime_error("AsciiNetwork: corner without a way on at " + Where(r, c));
                    step = next;
                }
                r += step.dr;
                c += step.dc;
            }
            traces.push_back(t);
        }
    }

    std::set<std::string> styled;
    for (Trace& t : traces) {
        // m_roads holds both orders of a pair, so a second road is found whichever end it was
        // traced from.
        if (m_roads.count(std::string{t.from, t.to}) != 0)
            throw std::runtime_error("AsciiNetwork: two roads between " + std::string{t.from, t.to});
        // A style keyed the other way round turns the road.
        auto style = styles.find(std::string{t.from, t.to});
        // A style in the traced order comes first. With both orders given, the traced one is
        // applied and the other fails the check at the end.
        if (style == styles.end() && t.from != t.to && styles.count(std::string{t.to, t.from}) != 0) {
            style = styles.find(std::string{t.to, t.from});
            std::swap(t.from, t.to);
            std::reverse(t.corners.begin(), t.corners.end());
            // Swaps 2 and 3, as the arrow now points the other way relative to the road.
            if (t.oneWay != 0)
                t.oneWay = 5 - t.oneWay;
        }
        const std::string key{t.from, t.to};
        const Junction& from = m_junctions.at(t.from);
        const Junction& to = m_junctions.at(t.to);
        std::vector<DbXYZ> shape;
        for (const auto& [r, c] : t.corners)
            shape.push_back(DbXYZ(xOf(c), yOf(r), 0));
        const dbReference<DbEdge> edge = m_builder.Edge(from.node, to.node, shape);
        std::vector<dbReference<DbSegmentedAttribute>> attributes;
        if (style != styles.end() && !style->second.name.empty())
            attributes.push_back(
                m_builder.Attribute({GDFBuilder::NameField("ON", m_builder.Name(style->second.name, "GER"))}));
        const dbReference<DbLineFeature> line =
            m_builder.Line(t.ferry ? 4130 : 4110, {{edge, 0}}, from.point, to.point, attributes);
        DbLineFeature& l = m_builder.EditLine(line);
        DbGeneralAttributes& g = l.m_generalAttributes;
        g.m_net2Class = 0;
        g.m_formOfWay = 1;
        g.m_speedCategory = 60;
        // In the trace 0 means no arrow; the record gets 1 for a road open both ways.
        g.m_passengerCarFlow.m_directionOfTrafficFlow = uint8_t(t.oneWay != 0 ? t.oneWay : 1);
        l.m_isoCountryCode = "DEU";
        l.m_exportZone = 1;
        if (style != styles.end()) {
            styled.insert(style->first);
            if (style->second.edit)
                style->second.edit(l);
        }
        m_roads[key] = line;
        m_roads[std::string{t.to, t.from}] = line;
        // The key is taken after any turn, so Roads() names each road in its final direction.
        m_order.push_back(key);
    }
    for (const auto& s : styles)
        if (styled.count(s.first) == 0)
            throw std::runtime_error("AsciiNetwork: style " + s.first + " for no road");
}

dbReference<DbPointFeature> AsciiNetwork::Point(char letter) const
{
    const auto it = m_junctions.find(letter);
    if (it == m_junctions.end())
        throw std::runtime_error(std::string("AsciiNetwork: no junction ") + letter);
    return it->second.point;
}

dbReference<DbLineFeature> AsciiNetwork::Road(const std::string& ends) const
{
    const auto it = m_roads.find(ends);
    if (it == m_roads.end())
        throw std::runtime_error("AsciiNetwork: no road " + ends);
    return it->second;
}

int32_t AsciiNetwork::X(char letter) const
{
    const auto it = m_junctions.find(letter);
    if (it == m_junctions.end())
        throw std::runtime_error(std::string("AsciiNetwork: no junction ") + letter);
    return it->second.x;
}

// Measured from the bottom row, so adding a row below the drawing raises the value by kRow.
int32_t AsciiNetwork::Y(char letter) const
{
    const auto it = m_junctions.find(letter);
    if (it == m_junctions.end())
        throw std::runtime_error(std::string("AsciiNetwork: no junction ") + letter);
    return it->second.y;
}
