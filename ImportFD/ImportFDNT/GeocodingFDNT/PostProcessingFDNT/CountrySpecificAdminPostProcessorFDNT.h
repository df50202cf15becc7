// The base of the country steps of the Navteq administrative post-processing
// (AdministrativePostProcessorFDNT.h): DefaultAdminPostProcessorFDNT and
// USSpecificAdminPostProcessorFDNT end their Run with UpdateAlternativePopulations and then
// NumberStreets on their country, and share the tools below.
//
// Units of an area. A Navteq smallest unit below an order-8 area is owned by that area
// (m_administrative) and listed by the area of its path (AdministrativeHandlerFDNT.h): its path
// area. UnitsOf gives the units of an area's branch: those listed in it (not through alternative
// areas) whose owner is the area itself, the order-8 area at or above it or the area listing them
// (all units of the municipality for an order-8 area, those of a place and of the areas inside it
// for a place). Above the order-8 level, and for alternative areas (which list units of other
// areas), they are the units the area owns.
//
// Population of an alternative area (UpdateAlternativePopulations): for each alternative area of
// the country with a positive population, the sum of the shares of the owners (m_administrative)
// of its units, each owner counted once: ComputePopulationShare(A) = population of A x (A's owned
// units among the alternative's units) / (A's owned units, DbAdministrative::CollectSmallestUnits),
// truncated toward zero and formed in floating point (1001 with 3 of 4 units gives 750). In Navteq
// data the owner of a unit is its order-8 area, so an order-8 area and the built-up area of the
// same town, which repeats the town's population, give the town's population once. An area
// without population passes on to its parent, an order-8 area without population gives 0, an area
// owning no units 0.
//
// Street numbering (NumberStreets): the order-8 areas of the country fall into groups linked
// through alternative areas (CollectLinkedOrder8Areas: an area, then for each of its units and
// each alternative area listing the unit, the order-8 areas of that alternative's other units);
// the next group starts at the first order-8 area not yet grouped, in CollectOrder8Descendants
// order. In a group, streets of one name reached from each other along the road network get one
// major id (TraceStreet, from each routing edge of a street: the edges meeting node A, then node
// B, then the edges of same-named streets of the group listed in the edge's road name); the
// streets of one name then get minor ids per major id, 0 for the major id of the street added
// last to the name's list, 1 for the next, and so on (AssignMinorIds). "Biggest Minor ID In
// Country <%s>: %d" is logged per country. Both walks keep their own stacks, so the depth of a
// network does not reach the call stack.
//
// CreateAlternativeAdministrative copies a place into a new alternative area below the area of
// the first two hierarchy components (the copy keeps the place's names, centre and population,
// but neither its units nor its children, which stay the place's); the place's units become the
// alternative's members. Without that parent nothing is created.
//
// What the tracing reads (the streets, the routing edges' ends and road names, the nodes' meeting
// edges, the road names' streets) NumberStreets reads ahead, each table streamed once whole: in
// id-range parts on the workers (the handler's, or those given), each through a read-only
// connection to the committed file the writer shares meanwhile, or on the calling thread when the
// file cannot be shared. The numbering only writes the streets' minor ids, which the tracing does
// not read. Switched off (SetReadAhead), or when a table cannot be read so, the tracing reads each
// record as it meets it.
//
// Reports name the source "CountrySpecificAdminPostProcessorFDNT".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "VyCommon/Strings/VyString.h"

class AdministrativeHandlerFI;
class DbStreet;
class StreetNumberingTablesFDNT;
class VisitedEdgesFDNT;
class WorkerPool;

class CountrySpecificAdminPostProcessorFDNT {
public:
    // A unit of an alternative area with the mark that its owner's share was counted.
    class MarkedSmallestUnit {
    public:
        virtual ~MarkedSmallestUnit() = default;
        // The unit's owner, its m_administrative (no unit, or one that cannot be read: reported at
        // line 72, null).
        dbReference<DbAdministrative> GetAdministrative() const;

        bool m_marked = false;
        dbReference<DbSmallestUnit> m_unit;
    };
    typedef std::vector<MarkedSmallestUnit> Marks;

    // Street -> major id and name -> streets (in the order the streets joined) of one group.
    typedef std::unordered_map<oid_t, uint32_t> StreetMajors;
    typedef std::map<std::string, std::vector<dbReference<DbStreet>>> NamedStreets;
    typedef std::vector<dbReference<DbAdministrative>> Group;

    // The order-8 areas of a country not yet put into a group, in the order they were given.
    class RemainingAreas {
    public:
        explicit RemainingAreas(const DbAdministrative::AdminRefs& areas);
        bool IsEmpty() const { return m_left.empty(); }
        // The first area still remaining (null when none).
        dbReference<DbAdministrative> First();
        // Takes the area out; false when it was not remaining.
        bool Take(const dbReference<DbAdministrative>& area);

    private:
        std::vector<oid_t> m_order;
        size_t m_next = 0;
        std::unordered_map<oid_t, bool> m_left;
    };

    // hierarchy: the administrative handler whose hierarchy the post-processing runs on (kept for
    // the country steps; not read here).
    explicit CountrySpecificAdminPostProcessorFDNT(AdministrativeHandlerFI* hierarchy);
    CountrySpecificAdminPostProcessorFDNT(const CountrySpecificAdminPostProcessorFDNT&) = delete;
    CountrySpecificAdminPostProcessorFDNT& operator=(const CountrySpecificAdminPostProcessorFDNT&) = delete;
    virtual ~CountrySpecificAdminPostProcessorFDNT();

    virtual void Run(const dbReference<DbAdministrative>& country) = 0;
    // The population an area contributes to an alternative area whose units are the marks.
    virtual int GetPopulationShare(const dbReference<DbAdministrative>& area, Marks& marks) = 0;

    int ComputePopulationShare(const dbReference<DbAdministrative>& area, Marks& marks);
    void UpdateAlternativePopulations(const dbReference<DbAdministrative>& country);
    void NumberStreets(const dbReference<DbAdministrative>& country);
    // The new alternative area (also in result); null when the area cannot be read or the parent
    // named by the first two components is not exactly one area (reported at line 134).
    dbReference<DbAdministrative> CreateAlternativeAdministrative(dbReference<DbAdministrative>& result,
                                                                  const dbReference<DbAdministrative>& area,
                                                                  const VyArray<VyString>& components);

    // The steps of NumberStreets for one group. CollectLinkedOrder8Areas appends the area and the
    // order-8 areas linked to it to the group, taking each out of remaining (an area no longer
    // remaining is not entered twice).
    void CollectLinkedOrder8Areas(RemainingAreas& remaining, const dbReference<DbAdministrative>& area, Group& group);
    void AssignMajorIds(const Group& group, StreetMajors& majors, NamedStreets& names);
    void AssignMinorIds(const StreetMajors& majors, const NamedStreets& names);

    uint32_t GetBiggestMinorId() const { return m_biggestMinorId; }
    // Whether NumberStreets reads the tracing's tables ahead (see above; on by default), and on
    // which workers (null: those of the hierarchy's handler, or the shared pool without one).
    void SetReadAhead(bool on, WorkerPool* pool = nullptr)
    {
        m_readAhead = on;
        m_pool = pool;
    }
    // The routing edges the last NumberStreets read ahead (0: it read record by record).
    uint32_t GetEdgesReadAhead() const { return m_edgesReadAhead; }

    // The units that belong to the area (see above), in the order of the walk: each area's list,
    // then its children's in m_childs order.
    static DbAdministrative::UnitRefs UnitsOf(const dbReference<DbAdministrative>& ref, const DbAdministrative& area);
    static DbAdministrative::UnitRefs UnitsOf(const dbReference<DbAdministrative>& ref);
    // One unmarked mark per unit of the alternative area, in order.
    static Marks MakeMarks(const DbAdministrative& alternative);
    // The text of the area's first name; false (empty) when it has none that can be read.
    static bool FirstName(const DbAdministrative& area, std::string& text);
    // The decimal text of the code with bit 31 set, as a signed number ("-2147483643" for 5).
    static std::string BuiltUpCode(int32_t code);

protected:
    AdministrativeHandlerFI* m_hierarchy;
    uint32_t m_biggestMinorId = 0;

private:
    int m_shareDepth = 0; // parents asked in a row by ComputePopulationShare
    bool m_readAhead = true;
    WorkerPool* m_pool = nullptr;
    uint32_t m_edgesReadAhead = 0;
    // The tables read ahead while NumberStreets runs (null: record by record).
    std::unique_ptr<StreetNumberingTablesFDNT> m_tables;
    // The tracing's marks of visited edges, one slot per edge of the tables: made once for all
    // the groups of a NumberStreets (making and clearing them per group cost a pass over every
    // edge of the country for each group).
    std::unique_ptr<VisitedEdgesFDNT> m_visitedEdges;
};
