/*
 * Turns the stored TMC records into text by walking three tables in turn with cursors, writing
 * straight to the caller's stream. Small helpers format the parts that recur, so a reference looks
 * the same wherever it appears and can be matched to the record it points to by searching for its
 * number. The code only reads from the database and keeps no state between calls.
 */
#include "TmcDump.h"

#include <string>

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbLinearReference.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbLocationId.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"

namespace {
// A null reference becomes "-", so the field keeps its place in the line; record 7 becomes "#7".
template <class T> std::string TmcRef(const dbReference<T>& r)
{
    return r.isNull() ? "-" : "#" + std::to_string(r.getOid());
}
std::string Key(int countryCode, int table, int id)
{
    return std::to_string(countryCode) + "/" + std::to_string(table) + "/" + std::to_string(id);
}
// The quotes keep an empty name visible as "" and show where a name with spaces ends.
std::string TmcQuoted(const std::string& s)
{
    return "\"" + s + "\"";
}
std::string Edges(const dbArray<DbLocationId::LocationEdge>& edges)
{
    std::string s = "[";
    for (size_t i = 0; i < edges.size(); ++i) {
        const DbLocationId::LocationEdge& e = edges[i];
        // The separator precedes each entry except the first, so an empty list gives "[]" and two
        // entries might give "[#4>i #9<]".
        s += (i ? " " : "") + TmcRef(e.m_routingEdgeReference) + (e.m_directionAB ? ">" : "<") +
             (e.m_internalLocation ? "i" : "");
    }
    return s + "]";
}
// Entries are parted by a comma, unlike in Edges, because each one contains spaces itself.
std::string Junctions(const dbArray<DbLocationId::JunctionEdge>& junctions)
{
    std::string s = "[";
    for (size_t i = 0; i < junctions.size(); ++i) {
        const DbLocationId::JunctionEdge& j = junctions[i];
        // Types other than 1 and 2 are printed as their number, so an unexpected value still shows
        // up in the dump.
        const std::string type = j.m_type == 1 ? "entrance" : j.m_type == 2 ? "exit" : std::to_string(j.m_type);
        s += (i ? ", " : "") + TmcRef(j.m_routingEdgeReference) + (j.m_directionAB ? ">" : "<") + " " + type + " " +
             std::to_string(j.m_rampNumber);
        if (!j.m_cloneReference.isNull())
            s += " clone " + TmcRef(j.m_cloneReference);
    }
    return s + "]";
}
} // namespace

void DumpTmcTables(std::ostream& out)
{
    dbCursor<DbLocationId> locations;
    // The do-while reads a record before it tests for the end, so it may only be entered when
    // select() found one; an empty table prints nothing.
    if (locations.select() > 0)
        do {
            const DbLocationId& l = *locations;
            out << "location " << TmcRef(locations.currentRef()) << " "
                << Key(l.m_countryCode, l.m_locationTableNumber, l.m_id) << " type " << l.m_type << " name "
                << TmcQuoted(l.m_locationName) << " coord (" << l.m_locationCoordinate.m_x << ","
                << l.m_locationCoordinate.m_y << ") line " << TmcRef(l.m_linearReference) << " neg "
                << TmcRef(l.m_negOffLocationId) << " pos " << TmcRef(l.m_posOffLocationId) << " rect ("
                << l.m_rect.lowX() << "," << l.m_rect.lowY() << ")-(" << l.m_rect.highX() << "," << l.m_rect.highY()
                << ")\n";
            out << "  next " << l.m_nextChainCounter << " " << Edges(l.m_edgesToNext) << "\n";
            out << "  previous " << l.m_previousChainCounter << " " << Edges(l.m_edgesFromPrevious) << "\n";
            out << "  posjunctions " << Junctions(l.m_posJunctionEdges) << "\n";
            out << "  negjunctions " << Junctions(l.m_negJunctionEdges) << "\n";
        } while (locations.next() != nullptr);
    dbCursor<DbLinearReference> lines;
    if (lines.select() > 0)
        do {
            const DbLinearReference& r = *lines;
            out << "linear " << TmcRef(lines.currentRef()) << " "
                << Key(r.m_countryCode, r.m_locationTableNumber, r.m_id) << " type " << r.m_type << " road "
                << TmcQuoted(r.m_roadName) << " first " << TmcQuoted(r.m_firstName) << " second "
                << TmcQuoted(r.m_secondName) << " additional " << TmcQuoted(r.m_additionalRoadName) << "\n";
        } while (lines.next() != nullptr);
    dbCursor<DbCountryCode> countries;
    if (countries.select() > 0)
        do {
            // One country can yield several lines, one for each flagged table, or none. The int
            // casts make the stream print digits even for a one-byte field, which it would
            // otherwise write as a character.
            for (const DbLocationTable& t : countries->m_locationTableArray)
                if (t.m_startTMCExport)
                    out << "start " << int(countries->m_id) << " " << int(countries->m_countryCodeTMC) << "/"
                        << int(t.m_locationTableNumberTMC) << "\n";
        } while (countries.next() != nullptr);
}
