/*
 * Keeps the names of one line feature record in member arrays that are filled on demand. The name
 * getters call Load() and then return a reference to their array, DecodeAttributes() sorts the
 * record's attribute fields into the arrays, and ResetCache() empties them before the proxy moves
 * to another record. The counters in the proxy and in the factory let a test check how often
 * decoding and proxy creation happened.
 */
#pragma once
// A line proxy for tests that decodes the "ON" and "AN" name fields of a line feature and
// nothing else (the other slots answer empty values), and a factory handing it out.
// Header-only; include it as "tests/common/NamesOnlyLineProxy.h".

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DbAccess/DbGeneral/FeatureProxy.h"

class NamesOnlyLineProxy : public FeatureProxy<DbLineFeature, LineFeatureProxy> {
public:
    int decodes = 0;

    VyArrayExtL<GDFName>& GetOfficialNames() override
    {
        Load();
        return m_official;
    }
    VyArrayExtL<GDFName>& GetAlternateNames() override
    {
        Load();
        return m_alternate;
    }
    // Calls Load() like the name getters, although DecodeAttributes() puts nothing into this array
    // or into m_routes.
    VyArrayExtL<unsigned char>& GetBoundingLineKinds() override
    {
        Load();
        return m_kinds;
    }
    VyArrayExtL<RouteNumber>& GetRouteNumbers() override
    {
        Load();
        return m_routes;
    }
    // DecodeAttributes() only appends, so without this emptying the names of the previous record
    // would stay in front of those of the next one.
    void ResetCache() override
    {
        m_official.RemoveAll();
        m_alternate.RemoveAll();
        m_kinds.RemoveAll();
        m_routes.RemoveAll();
        FeatureProxy::ResetCache();
    }

    // The line slots this test does not need.
    uint32_t GetSpeed() override { return 0; }
    uint32_t GetRoadClass() override { return 0; }
    uint32_t GetDrawingCategory() override { return 0; }
    MrString GetRouteNumber(uint8_t& nameType) override
    {
        nameType = 0;
        return MrString();
    }
    uint8_t GetCountryId() override { return 0; }
    void GetSmallestUnitPaths(VyArray<SmallestUnitPathFIPtr>&, uint32_t&) override {}
    void GetOrder8Areas(VyArray<AdministrativeContainerFIPtr>&) override {}
    void GetBuiltUpAreas(VyArray<AdministrativeContainerFIPtr>&) override {}
    bool GetExitNumber(GDFName&) override { return false; }
    bool IsMotorway() override { return false; }
    VyArray<RdsTmcElementFI>& GetTmcElements(MrString, uint8_t, uint8_t) override { return m_tmc; }
    VyArray<RdsTmcElementFI>& GetAllTmcElements() override { return m_tmc; }

protected:
    void DecodeAttributes(DbLineFeature& record) override
    {
        ++decodes;
        // Field order is kept within each array: ON "A", AN "B", ON "C" gives official names A, C
        // and alternate name B. Fields of another type are passed over.
        ForEachAttributeField(record, [this](const DbSegAttributeField& field, uint8_t) {
            if (field.m_type == "ON")
                m_official.Add(GDFName(field.m_name));
            else if (field.m_type == "AN")
                m_alternate.Add(GDFName(field.m_name));
        });
    }

private:
    VyArrayExtL<GDFName> m_official;
    VyArrayExtL<GDFName> m_alternate;
    VyArrayExtL<unsigned char> m_kinds;
    VyArrayExtL<RouteNumber> m_routes;
    VyArray<RdsTmcElementFI> m_tmc;
};

class NamesOnlyProxyFactory : public FeatureProxyFactory {
public:
    LineFeatureProxy* CreateLineFeatureProxy() override
    {
        ++lineProxies;
        // The factory keeps no pointer to the proxy, so its release is up to the receiver.
        return new NamesOnlyLineProxy;
    }
    AreaFeatureProxy* CreateAreaFeatureProxy() override { return nullptr; }
    ComplexFeatureProxy* CreateComplexFeatureProxy() override { return nullptr; }
    PointFeatureProxy* CreatePointFeatureProxy() override { return nullptr; }
    RelationshipProxy* CreateRelationshipProxy() override { return nullptr; }
    int lineProxies = 0;
};
