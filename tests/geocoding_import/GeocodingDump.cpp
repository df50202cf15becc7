/*
 * Writes the geocoding tables to a stream as plain text, naming records by their content
 * (coordinates, official codes, postal codes, quoted strings) instead of by their record ids. The
 * world is walked from its countries down through child areas, units and streets. Flat sections
 * follow for routing edges with a road name, administrative clusters and external postal codes.
 * Records are first turned into text and sorted before printing, so the order of rows in the
 * tables does not decide the order of the lines. Lists inside a line are sorted in some places and
 * keep their stored order in others. A reference that cannot be loaded mostly shows as "?" and
 * does not stop the dump.
 */
#include "GeocodingDump.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrativeCluster.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAlternativeAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbOrder8.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbWorld.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbExtZip.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbPhonemData.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/ProDatabase/DbIdMap.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"

namespace {
typedef dbReference<DbAdministrative> AdminRef;

std::string Point(int32_t x, int32_t y)
{
    return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

// Low corner first, then high corner, for example "(1,2)-(5,8)".
std::string Rect(const dbRectangle& r)
{
    return Point(r.lowX(), r.lowY()) + "-" + Point(r.highX(), r.highY());
}

// Routing edges and clusters by what they are, not by their record numbers.
class Names {
public:
    // Builds an edge's label once and then answers from the cache, because the same edge is met
    // under streets and again in the edge section. The result refers into m_labels, and a later
    // call may grow that vector and move its strings, so callers must copy the text before they
    // call again.
    const std::string& Edge(const dbReference<DbRoutingEdge>& r)
    {
        if (const uint32_t* known = m_edges.find(r.getOid()))
            return m_labels[*known];
        // Stays "?" if the edge or either of its end nodes does not load, and that answer is
        // cached like any other.
        std::string text = "?";
        DbRoutingEdge e;
        DbRoutingNode a, b;
        if (load(r, e) && load(e.m_nodeA, a) && load(e.m_nodeB, b)) {
            std::pair<int32_t, int32_t> p(a.m_coord.m_x, a.m_coord.m_y), q(b.m_coord.m_x, b.m_coord.m_y);
            // Puts the end with the smaller x first, or the smaller y when x is equal, so the
            // label does not depend on which end is node A. Nodes (5,2) and (3,9) give
            // "(3,9)-(5,2)", and on layer 1 "L1(3,9)-(5,2)". Two edges of one layer between the
            // same points share a label.
            if (q < p)
                std::swap(p, q);
            text = Point(p.first, p.second) + "-" + Point(q.first, q.second);
            if (e.m_layer != 0)
                text = "L" + std::to_string(e.m_layer) + text;
        }
        // Takes the size before the push, which is the index the new label is about to get.
        // Swapping these two steps would store an index one too high.
        m_edges.emplace(r.getOid(), uint32_t(m_labels.size()));
        m_labels.push_back(text);
        return m_labels.back();
    }
    // Layer and cluster number, for example "0/17".
    static std::string Cluster(const dbReference<DbRoutingCluster>& r)
    {
        DbRoutingCluster c;
        if (!load(r, c))
            return "?";
        return std::to_string(c.m_layer) + "/" + std::to_string(c.m_clusterNumber);
    }
    static std::string Text(const dbReference<DbString>& r)
    {
        DbString s;
        return load(r, s) ? s.m_text : std::string("?");
    }
    // Quoted text, language code, country code and, if there is one, the phoneme text after "~":
    // for example "Ulm"/1/2~"Ul m".
    static std::string String(const dbReference<DbString>& r)
    {
        DbString s;
        if (!load(r, s))
            return "?";
        std::string out = "\"" + s.m_text + "\"/" + std::to_string(int(s.m_languageCode)) + "/" +
                          std::to_string(int(s.m_countryCode));
        DbPhonemData phonem;
        // No phoneme reference adds nothing, while one that fails to load adds "~?", so the two
        // cases can be told apart in the dump.
        if (!s.m_phonem.isNull())
            out += load(s.m_phonem, phonem) ? "~\"" + phonem.m_phonem + "\"" : std::string("~?");
        return out;
    }
    // Keeps the stored order of the strings, so a change in that order shows up in the dump.
    static std::string Strings(const dbArray<dbReference<DbString>>& refs)
    {
        std::string out = "[";
        for (size_t i = 0; i < refs.size(); ++i)
            out += (i ? " " : "") + String(refs[i]);
        return out + "]";
    }
    // Serves both as the printed name of an area and as the sort key for countries and children.
    static std::string Hierarchy(const AdminRef& r)
    {
        DbAdministrative a;
        return load(r, a) ? a.m_officialCodeHierarchy : std::string("?");
    }
    // Street name and postal code of its unit, joined by "@", which keeps streets of the same name
    // in different postal codes apart.
    static std::string StreetLabel(const dbReference<DbStreet>& r)
    {
        DbStreet s;
        DbSmallestUnit u;
        if (!load(r, s))
            return "?";
        load(s.m_smallestUnit, u);
        return s.m_name + "@" + u.m_zip;
    }

private:
    IdMap<uint32_t> m_edges; // index into m_labels
    // Only ever appended to, so the indexes held in m_edges stay valid.
    std::vector<std::string> m_labels;
};

// Prints "-" where the reference does not load, unlike the "?" used for other records.
std::string ClusterId(const dbReference<DbAdministrativeCluster>& r)
{
    DbAdministrativeCluster c;
    return load(r, c) ? std::to_string(c.m_clusterId) : std::string("-");
}

// Joins the texts that f makes from the items, with a space before each one but the first; no
// items give "[]". f has to return a std::string, since its result is added to a plain character
// literal.
template <class T, class F> std::string List(const std::vector<T>& items, F f)
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? " " : "") + f(items[i]);
    return out + "]";
}

// Writes one line for the unit and one line per street, indented two spaces further. The area dump
// calls it with a string stream, so the whole block can be sorted as one text.
void DumpUnit(std::ostream& out, Names& names, const DbSmallestUnit& unit, const std::string& indent)
{
    std::vector<std::string> clusters;
    for (const auto& c : unit.m_referencedClusters)
        clusters.push_back(Names::Cluster(c));
    // Sorted as text, so "0/10" comes before "0/9". The alternatives further down keep their
    // stored order.
    std::sort(clusters.begin(), clusters.end());
    out << indent << "unit " << unit.m_zip;
    // The key is printed only when it differs from the postal code.
    if (unit.m_key != unit.m_zip)
        out << " key " << unit.m_key;
    out << " rect " << Rect(unit.m_boundingRect) << " clusters "
        << List(clusters, [](const std::string& s) { return s; });
    if (!unit.m_altAdmins.empty()) {
        std::vector<std::string> alternatives;
        for (const auto& a : unit.m_altAdmins)
            alternatives.push_back(Names::Hierarchy(a));
        out << " alternatives " << List(alternatives, [](const std::string& s) { return s; });
    }
    out << "\n";
    std::vector<std::pair<std::string, std::string>> streets;
    for (const auto& s : unit.m_streets) {
        DbStreet street;
        // A street that does not load is left out entirely, while an edge that does not load still
        // appears as "?" in its street's list.
        if (!load(s, street))
            continue;
        std::vector<std::string> edges;
        for (const auto& e : street.m_edges)
            edges.push_back(names.Edge(e));
        std::sort(edges.begin(), edges.end());
        std::string text = List(edges, [](const std::string& e) { return e; });
        // The street numbering of Navteq data gives minor ids (other streets keep -1).
        if (street.m_minor_id >= 0)
            text += " ids " + std::to_string(street.m_major_id) + "/" + std::to_string(street.m_minor_id);
        streets.emplace_back(street.m_name, text);
    }
    // Sorts by name and then by the edge text, which gives streets of the same name a fixed order
    // too.
    std::sort(streets.begin(), streets.end());
    for (const auto& [name, edges] : streets)
        out << indent << "  street \"" << name << "\" edges " << edges << "\n";
}

// Prints the area's own line, then its units, then calls itself for each child with two more
// spaces of indent. An area that does not load prints nothing, and its children are not reached
// through it. The recursion has no check for repeats, so the child references must not form a
// loop.
void DumpArea(std::ostream& out, Names& names, const AdminRef& ref, const std::string& indent)
{
    DbAdministrative a;
    if (!load(ref, a))
        return;
    // The first test that holds decides the word, so a country is called "country" whatever the
    // later tests would say.
    const char* kind = a.IsCountry() ? "country" : a.IsOrder8() ? "order8" : a.IsAlternative() ? "alternative" : "area";
    out << indent << kind << " " << Names::Strings(a.m_names) << " hierarchy " << a.m_officialCodeHierarchy
        << " cluster " << ClusterId(a.m_administrativeCluster);
    if (a.IsOrder8()) {
        DbOrder8 o;
        load(a.m_order8, o);
        out << " zone " << o.m_exportZone << " rect " << Rect(a.m_rect) << " centre "
            << (a.m_cityCenterValid ? Point(a.m_cityCenter.m_x, a.m_cityCenter.m_y) : std::string("-"));
    } else if (a.IsAlternative()) {
        DbAlternativeAdministrative o;
        load(a.m_alternativeAdministrative, o);
        out << " zone " << o.m_exportZone << " rect " << Rect(a.m_rect);
    }
    // Order8 areas are excluded because their branch above has already printed a centre, with "-"
    // when it is not valid. Other areas show a centre only when they have a valid one.
    if (!a.IsOrder8() && a.m_cityCenterValid) {
        out << " centre " << Point(a.m_cityCenter.m_x, a.m_cityCenter.m_y);
    }
    if (a.m_population != 0)
        out << " population " << a.m_population;
    if (a.m_isCapitalOfCountry)
        out << " capital";
    if (a.m_isAnonymouse)
        out << " anonymous";
    if (!a.m_adornment.empty())
        out << " adornment " << Names::Strings(a.m_adornment);
    out << "\n";

    // Units by postal code, then by their streets (a split unit shares its code).
    std::vector<std::pair<std::string, std::string>> units;
    for (const auto& u : a.m_smallestUnits) {
        DbSmallestUnit unit;
        if (!load(u, unit))
            continue;
        // Rendered into a string first, because the finished text is the second sort key for units
        // that share a postal code.
        std::ostringstream s;
        DumpUnit(s, names, unit, indent + "  ");
        units.emplace_back(unit.m_zip, s.str());
    }
    std::sort(units.begin(), units.end());
    for (const auto& u : units)
        out << u.second;

    std::vector<std::pair<std::string, AdminRef>> children;
    for (const auto& c : a.m_childs)
        children.emplace_back(Names::Hierarchy(c), c);
    // Compares the hierarchy codes alone, so the references need no ordering of their own. The
    // order is fixed only as long as the codes of the children differ.
    std::sort(children.begin(), children.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& c : children)
        DumpArea(out, names, c.second, indent + "  ");
}

// Each sign text with its attributes: d the sign points along the edge (A to B), r route, e exit
// number, o official name, c compass direction, then the text type.
std::string Signs(const DbRoadName& road)
{
    std::string out = "[";
    for (size_t i = 0; i < road.m_signPosts.size(); ++i) {
        out += (i ? " " : "") + Names::String(road.m_signPosts[i]) + ":";
        // The attributes run parallel to the sign texts by index. A text beyond the end of the
        // attribute list gets "?" instead of flags. A route sign pointing from A to B with text
        // type 2 ends in ":dr2".
        if (i < road.m_signPostAttributes.size()) {
            const DbRoadName::SignPostAttribute& a = road.m_signPostAttributes[i];
            out += std::string(a.m_directionAB ? "d" : "") + (a.m_isRoute ? "r" : "") + (a.m_isExitNumber ? "e" : "") +
                   (a.m_isOfficialName ? "o" : "") + (a.m_isCompassDirection ? "c" : "") +
                   std::to_string(int(a.m_signTextType));
        } else {
            out += "?";
        }
    }
    return out + "]";
}

// Side, an "m" for mixed numbering, then first and last number as stored: a left range 1 to 9 and
// a mixed right range 2 to 10 give "[L1-9 Rm2-10]".
std::string Ranges(const dbArray<DbHouseNumberRange>& ranges)
{
    std::string out = "[";
    for (size_t i = 0; i < ranges.size(); ++i) {
        const DbHouseNumberRange& r = ranges[i];
        out += (i ? " " : "") + std::string(r.m_leftSide ? "L" : "R") + (r.m_mixed ? "m" : "") +
               std::to_string(r.m_firstNumber) + "-" + std::to_string(r.m_lastNumber);
    }
    return out + "]";
}
} // namespace

void DumpGeocodingTables(std::ostream& out)
{
    // Shared by the area walk and the edge section, so labels worked out for streets are reused
    // for the edges.
    Names names;
    dbCursor<DbWorld> worlds;
    const int n = worlds.select();
    out << "worlds " << n << "\n";
    // The count of worlds is printed above, but only the first one is walked.
    if (n > 0) {
        const DbWorld world = *worlds.get();
        std::vector<std::pair<std::string, AdminRef>> countries;
        for (const auto& c : world.m_countries)
            countries.emplace_back(Names::Hierarchy(c), c);
        std::sort(countries.begin(), countries.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        for (const auto& c : countries)
            DumpArea(out, names, c.second, "");
    }

    std::vector<std::string> edges;
    dbCursor<DbRoutingEdge> cursor;
    if (cursor.select() > 0)
        do {
            const DbRoutingEdge e = *cursor.get();
            DbRoadName road;
            // Edges whose road name does not load get no line. In a do-while loop, continue jumps
            // to the condition, so the cursor still moves on to the next row.
            if (!load(e.m_roadName, road))
                continue;
            std::vector<std::string> streets, units;
            for (const auto& s : road.m_streets)
                streets.push_back(Names::StreetLabel(s));
            for (const auto& u : road.m_smallestUnits) {
                DbSmallestUnit unit;
                units.push_back(load(u, unit) ? unit.m_zip : std::string("?"));
            }
            std::string route = "[";
            // Each route name is followed by its type and compass direction, taken from two
            // parallel lists; -1 stands in where a list is shorter than the names.
            for (size_t i = 0; i < road.m_routeNumberNames.size(); ++i)
                route += (i ? " " : "") + Names::String(road.m_routeNumberNames[i]) + ":" +
                         std::to_string(i < road.m_routeNumberTypes.size() ? int(road.m_routeNumberTypes[i]) : -1) +
                         ":" +
                         std::to_string(i < road.m_routeNumberCompassDirections.size()
                                            ? int(road.m_routeNumberCompassDirections[i])
                                            : -1);
            route += "]";
            const auto same = [](const std::string& s) { return s; };
            // The line starts with the edge label, so the sort below orders by label first. It
            // compares text, not numbers: "(10,0)" comes before "(9,0)". A missing exit number
            // prints "-", one that fails to load "?", and signs appear only if the road has some.
            edges.push_back(
                "edge " + names.Edge(cursor.currentRef()) + " official " + Names::Strings(road.m_officialNames) +
                " alternate " + Names::Strings(road.m_alternateNames) + " info " +
                Names::Strings(road.m_additionalInfo) + " route " + route + " exit " +
                (road.m_exitNumber.isNull() ? std::string("-") : Names::String(road.m_exitNumber)) + " streets " +
                List(streets, same) + " units " + List(units, same) + " houses " + Ranges(e.m_houseNumbers) +
                (road.m_signPosts.empty() ? std::string() : " signs " + Signs(road)) + "\n");
        } while (cursor.next() != nullptr);
    std::sort(edges.begin(), edges.end());
    for (const std::string& e : edges)
        out << e;

    // The number is kept beside the text so that clusters sort by value: 2 comes before 10, which
    // sorting the lines alone would reverse.
    std::vector<std::pair<int32_t, std::string>> clusters;
    dbCursor<DbAdministrativeCluster> cc;
    if (cc.select() > 0)
        do {
            const DbAdministrativeCluster c = *cc.get();
            std::vector<std::string> members;
            // Members stay in their stored order, so that order is part of what the dump shows.
            for (const auto& m : c.m_administratives)
                members.push_back(Names::Hierarchy(m));
            clusters.emplace_back(c.m_clusterId, "admincluster " + std::to_string(c.m_clusterId) + " order8 " +
                                                     std::to_string(int(c.m_containsOrder8)) + " alternative " +
                                                     std::to_string(int(c.m_containsAlternativeAdministrative)) +
                                                     " members " +
                                                     List(members, [](const std::string& s) { return s; }) + "\n");
        } while (cc.next() != nullptr);
    std::sort(clusters.begin(), clusters.end());
    for (const auto& c : clusters)
        out << c.second;

    std::vector<std::string> zips;
    dbCursor<DbExtZip> zc;
    if (zc.select() > 0)
        do {
            // A reference is enough here, as the row is turned into text before the cursor moves
            // on.
            const DbExtZip& z = *zc.get();
            zips.push_back("extzip " + std::to_string(int(z.m_country)) + " \"" + z.m_zipCode + "\" " +
                           Point(z.m_position.m_x, z.m_position.m_y) + "\n");
        } while (zc.next() != nullptr);
    // Sorts by country number as text, then by postal code and position. Equal rows stay as
    // repeated lines.
    std::sort(zips.begin(), zips.end());
    for (const std::string& z : zips)
        out << z;
}
