/*
 * Builds small hierarchies record by record in the database that the tests use. Most helpers
 * insert a record first, because its reference is needed, and then load the record at the other
 * end of the relation, add the reference and store it back. Callers therefore work from the top
 * down: Country, Area, Unit, Street, then Road and Link. The struct keeps no state of its own, so
 * later calls find earlier work only through the references returned or by a query.
 */
#pragma once
// Hand-made administrative hierarchies in the cluster database for the Navteq post-processing and
// POI tests: countries of the world, areas of the three kinds, smallest units (owned by one area,
// listed by another, as the Navteq hierarchy build files them), alternative members, streets and
// a road network of routing edges. Include "tests/navteq_geocoding/AdminTree.h".

#include <functional>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAlternativeAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbCountry.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbOrder8.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbWorld.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/PostProcessingFDTA/AdministrativePostProcessorFDTA.h"

struct AdminTree {
    typedef dbReference<DbAdministrative> AdminRef;
    typedef dbReference<DbSmallestUnit> UnitRef;
    typedef dbReference<DbStreet> StreetRef;
    enum Kind { Regular, Order8, Alternative };

    // The result is a copy: changing it does nothing to the database until it is passed to update.
    // A copy taken before another helper changed the record is stale, and storing it would undo
    // that change.
    template <class T> static T Load(const dbReference<T>& r)
    {
        T t;
        load(r, t);
        return t;
    }
    static dbReference<DbString> Name(const std::string& text)
    {
        // Inserts a new record on every call, without looking for an equal text. All names get the
        // same two fixed arguments.
        DbString s;
        s.Set(text, 1, 49);
        return insert(s);
    }
    // A country area of the world (made on first use) with its DbCountry.
    static AdminRef Country(const std::string& name, uint8_t id, const std::string& code)
    {
        DbCountry country;
        country.m_countryCode = id;
        DbAdministrative a;
        // The DbCountry goes in first because the area holds its reference. The area gets no
        // parent; it is reached through the country list of the world.
        a.m_country = insert(country);
        a.m_officialCodeHierarchy = code;
        a.m_names.push_back(Name(name));
        const AdminRef ref = insert(a);
        dbCursor<DbWorld> worlds(dbCursorForUpdate);
        // The select returns the number of worlds found. With none, a world is inserted that
        // already holds this country; otherwise the country is added to the selected one, which
        // needs the cursor opened for update.
        if (worlds.select() == 0) {
            DbWorld w;
            w.m_countries.push_back(ref);
            insert(w);
        } else {
            worlds->m_countries.push_back(ref);
            worlds.update();
        }
        return ref;
    }
    static AdminRef Area(const AdminRef& parent, const std::string& code, const std::string& name, Kind kind = Regular)
    {
        DbAdministrative a;
        a.m_parent = parent;
        a.m_officialCodeHierarchy = code;
        // An empty name leaves the area without any name, rather than with a name record of empty
        // text.
        if (!name.empty())
            a.m_names.push_back(Name(name));
        // The kind is not stored as a value: it shows in which of the two references is set. A
        // Regular area has neither.
        if (kind == Order8)
            a.m_order8 = insert(DbOrder8());
        if (kind == Alternative)
            a.m_alternativeAdministrative = insert(DbAlternativeAdministrative());
        const AdminRef ref = insert(a);
        // The parent is loaded after the child is inserted, since it needs the child's reference.
        // Both directions are then stored: m_parent in the child and the child list in the parent,
        // so the parent must be an existing record.
        DbAdministrative p = Load(parent);
        p.AddChild(ref);
        update(parent, p);
        return ref;
    }
    // Loads, changes and stores one area. The function must not edit the same area through another
    // helper, because the update that follows would overwrite that change with this copy.
    static void Edit(const AdminRef& ref, const std::function<void(DbAdministrative&)>& f)
    {
        DbAdministrative a = Load(ref);
        f(a);
        update(ref, a);
    }
    static void Centre(const AdminRef& ref, int32_t x, int32_t y, bool valid = true)
    {
        Edit(ref, [&](DbAdministrative& a) {
            a.m_cityCenter = DbCoord(x, y);
            // The coordinates are stored even when valid is false, so a test can have a centre
            // that is present but marked as not valid.
            a.m_cityCenterValid = valid;
        });
    }
    static void Population(const AdminRef& ref, int32_t population)
    {
        Edit(ref, [&](DbAdministrative& a) { a.m_population = population; });
    }
    // A unit owned by owner and listed by listedBy.
    static UnitRef Unit(const AdminRef& listedBy, const AdminRef& owner, const std::string& zip)
    {
        DbSmallestUnit u;
        u.m_zip = u.m_key = zip;
        u.m_administrative = owner;
        const UnitRef ref = insert(u);
        // Only the listing area is changed. If the owner is a different area, Units(owner) does
        // not show this unit, although the unit's m_administrative points there.
        Edit(listedBy, [&](DbAdministrative& a) { a.m_smallestUnits.push_back(ref); });
        return ref;
    }
    // The unit joins the alternative area's members.
    static void Member(const AdminRef& alternative, const UnitRef& unit)
    {
        DbAdministrative a = Load(alternative);
        DbAdministrative::UnitRefs units;
        units.Add(unit);
        // The linking is left to AddAlternativeAdministratives instead of being written out here.
        // The area is stored afterwards so that changes made to the local copy are kept.
        AddAlternativeAdministratives(alternative, a, units);
        update(alternative, a);
    }
    static StreetRef Street(const UnitRef& unit, const std::string& name)
    {
        DbStreet s;
        s.m_name = name;
        s.m_smallestUnit = unit;
        const StreetRef ref = insert(s);
        // Second half of the link: the street already points to its unit, and now the unit lists
        // the street.
        DbSmallestUnit u = Load(unit);
        u.m_streets.push_back(ref);
        update(unit, u);
        return ref;
    }
    // Links one way only: the road name lists the streets, and the street records are not changed.
    // An empty list gives a road name without streets.
    static dbReference<DbRoadName> Road(const std::vector<StreetRef>& streets)
    {
        DbRoadName r;
        for (const StreetRef& s : streets)
            r.m_streets.push_back(s);
        return insert(r);
    }
    // A routing edge from a to b (both nodes list it) with the road name, listed by the street.
    static dbReference<DbRoutingEdge> Link(const dbReference<DbRoutingNode>& a, const dbReference<DbRoutingNode>& b,
                                           const dbReference<DbRoadName>& road, const StreetRef& street = StreetRef())
    {
        DbRoutingEdge e;
        e.m_nodeA = a;
        e.m_nodeB = b;
        e.m_roadName = road;
        const dbReference<DbRoutingEdge> ref = insert(e);
        for (const auto& n : {a, b}) {
            // Each node is loaded inside the loop, directly before its change. If a and b are the
            // same node, the second pass thus starts from what the first one stored.
            DbRoutingNode node = Load(n);
            node.AddMeetingEdge(ref);
            update(n, node);
        }
        // Without a street the edge still has its road name and its two nodes, but no street lists
        // it. Whether the street belongs to the road is not checked.
        if (!street.isNull()) {
            DbStreet s = Load(street);
            s.m_edges.push_back(ref);
            update(street, s);
        }
        return ref;
    }
    static std::vector<AdminRef> AltAdmins(const UnitRef& unit)
    {
        const DbSmallestUnit u = Load(unit);
        return std::vector<AdminRef>(u.m_altAdmins.begin(), u.m_altAdmins.end());
    }
    // Returns the units that the area lists, in list order, which can differ from the units it
    // owns.
    static std::vector<UnitRef> Units(const AdminRef& area)
    {
        const DbAdministrative a = Load(area);
        return std::vector<UnitRef>(a.m_smallestUnits.begin(), a.m_smallestUnits.end());
    }
    static AdminRef ByHierarchy(const std::string& text, int expected = 1)
    {
        dbCursor<DbAdministrative> c;
        // A wrong count is reported with the code searched for, but EXPECT_EQ does not stop the
        // test, so the caller still gets a reference. Countries are DbAdministrative records too,
        // so one with the same code is counted.
        EXPECT_EQ(c.select(dbQuery("m_officialCodeHierarchy=", text)), expected) << text;
        return c.currentRef();
    }
};
