#pragma once
// A geocoding flavour for the tests of the format-independent geocoding import, on TeleAtlas GDF
// data read through the TeleAtlas proxies:
//  - its administrative handler creates the administratives from the official code hierarchies
//    of the TeleAtlas smallest-unit paths: level 0 a country (named by the level feature's first
//    official name, its DbCountry code from the feature's ISO code), every further level a child
//    named by its feature's official names; an area of feature class 1119 is an order-8 area. The
//    smallest unit of a path is the one of the path's postal code;
//  - its house-number handler hands out the ranges a test sets per line feature (swapping side
//    and direction for a road element that runs against its routing edge);
//  - its post-processor runs the three shared steps for every country;
//  - its phoneme handler counts its runs.
//
//     TestGeocodingSetup setup;                 // the ranges, the phoneme counter
//     setup.ranges[lineRef.getOid()] = {DbHouseNumberRange(true, false, 1, 9)};
//     TestGeocodingHandler handler(setup);
//     handler.SetCountryAgent(agent); handler.SetFeatureProxyFactory(&proxies);
//     handler.SetClusterDbConfig(&config);
//     bool ok = handler.Run();

#include <map>
#include <string>
#include <vector>

#include "DatabaseInterface/PermStorImpl/CountryImpl/PSTCountryAgent.h"

#include "Import/GeocodingFI/AdministrativeHandlerFI.h"
#include "Import/GeocodingFI/GeocodingHandlerFI.h"
#include "Import/GeocodingFI/HouseNumberHandlerFI.h"
#include "Import/GeocodingFI/NameWriterFI.h"
#include "Import/GeocodingFI/PhonemHandlerFI.h"
#include "Import/GeocodingFI/SignPostHandlerFI.h"

// A country agent that records its cluster questions; ids from 5000 on, or none at all.
class FakeAgent : public PSTCountryAgent {
public:
    uint32_t GetStreetNameId(uint32_t, const char*) override { return give ? next++ : kNoId; }
    uint32_t GetAdministrativeClusterId(uint32_t country, const char* text) override
    {
        asked.push_back(std::to_string(country) + ":" + text);
        return give ? next++ : kNoId;
    }
    uint32_t GetIdLimit() const override { return limit; }

    bool give = true;
    uint32_t next = 5000;
    uint32_t limit = 1000;
    std::vector<std::string> asked;
};

struct TestGeocodingSetup {
    // Ranges of the road elements, by the object id of their line feature, as drawn along the line.
    std::map<oid_t, std::vector<DbHouseNumberRange>> ranges;
    int phonemeRuns = 0;
    int postProcessorRuns = 0;
};

class TestHouseNumberHandler : public HouseNumberHandlerFI {
public:
    explicit TestHouseNumberHandler(TestGeocodingSetup& setup) : m_setup(setup) {}
    bool CollectRanges(LineProxyFI& line, bool reversed, HouseNumberRanges& out) override;
    // The check as the flavours make it, counted per call.
    bool CheckRanges(const HouseNumberRanges& ranges) override
    {
        ++checks;
        return HouseNumberHandlerFI::CheckRanges(ranges);
    }
    int checks = 0;

private:
    TestGeocodingSetup& m_setup;
};

class TestAdministrativeHandler : public AdministrativeHandlerFI {
public:
    explicit TestAdministrativeHandler(TestGeocodingSetup& setup) : m_setup(setup) {}
    oid_t CreateAdministrative(const OfficialCodeHierarchy& hierarchy) override;
    dbReference<DbSmallestUnit> GetSmallestUnit(const SmallestUnitPathFIPtr& path) override;
    AdministrativePostProcessorFI* CreatePostProcessor() override;

    using AdministrativeHandlerFI::CountLevel;
    using AdministrativeHandlerFI::EnterAdministrative;
    using AdministrativeHandlerFI::FindAdministrative;

private:
    TestGeocodingSetup& m_setup;
    std::map<std::pair<oid_t, std::string>, dbReference<DbSmallestUnit>> m_units;
};

class TestPostProcessor : public AdministrativePostProcessorFI {
public:
    explicit TestPostProcessor(TestGeocodingSetup& setup) : m_setup(setup) {}
    void Run(AdministrativeHandlerFI& handler) override;

private:
    TestGeocodingSetup& m_setup;
};

class TestPhonemHandler : public PhonemHandlerFI {
public:
    explicit TestPhonemHandler(TestGeocodingSetup& setup) : m_setup(setup) {}
    void Run() override { ++m_setup.phonemeRuns; }

private:
    TestGeocodingSetup& m_setup;
};

class TestGeocodingHandler : public GeocodingHandlerFI {
public:
    explicit TestGeocodingHandler(TestGeocodingSetup& setup) : m_setup(setup) {}
    HouseNumberHandlerFI* CreateHouseNumberHandler() override { return new TestHouseNumberHandler(m_setup); }
    SignPostHandlerFI* CreateSignPostHandler() override { return new SignPostHandlerFI(); }
    AdministrativeHandlerFI* CreateAdministrativeHandler() override { return new TestAdministrativeHandler(m_setup); }
    NameWriterFI* CreateNameWriter() override { return new NameWriterFI(); }
    PhonemHandlerFI* CreatePhonemHandler() override { return new TestPhonemHandler(m_setup); }
    const dbFieldSet<DbLineFeature>* GetRoadElementFields() const override
    {
        return &RoadElementFieldsWithoutGeometry();
    }
    const dbFieldSet<DbRoutingEdge>* GetRoutingEdgeFields() const override
    {
        return &RoutingEdgeFieldsOfNamesAndSigns();
    }

private:
    TestGeocodingSetup& m_setup;
};
