#pragma once
// The Navteq geocoding import on builder data: the databases of GeocodingDbTest with a Navteq
// GDF database and a permanent store of its own, the compiler driver's import steps (routing,
// then geocoding) through the Navteq handler factory, and the address dump.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "Configuration/AppConfig.h"
#include "Configuration/ClusterDbConfig.h"
#include "Configuration/QVFCreator.h"
#include "ImportFD/ImportFDNT/HandlerFactoryFDNT.h"
#include "tests/common/AssertionCount.h"
#include "tests/gdf_builder/NavteqLayer.h"
#include "tests/geocoding_import/GeocodingDump.h"
#include "tests/geocoding_import/GeocodingTestDb.h"

class NavteqGeocodingTest : public GeocodingDbTest {
protected:
    void SetUp() override
    {
        GeocodingDbTest::SetUp();
        AddCountry(44, "GBR");
        AddCountry(31, "NLD");
        char templ[] = "/tmp/qvf-nt-geo-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        std::ofstream(dir + "/BorderDB_Test.cfg") << "1\n0:sqlite:borderdb.sqlite\n";
        settings.phonemes = false;
    }
    void TearDown() override
    {
        creator.reset();
        GeocodingDbTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void Restart()
    {
        TearDown();
        SetUp();
    }
    std::string File(const std::string& name, const std::string& content)
    {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // The import steps of the compiler driver with routing, (unless told otherwise) geocoding and
    // (when told) the GDF POIs on.
    void Import(bool geocoding = true, bool pois = false)
    {
        OpenGdf(b, {1});
        std::unique_ptr<PSTControl> store = OpenTestStore(dir + "/BorderDB_Test.cfg", ranges);
        settings.SetGdfDatabaseName(MrString::FromUtf8(gdfPath));
        settings.global_elements = settings.tmc = settings.map = false;
        settings.routing_guidance = true;
        settings.geocoding = geocoding;
        settings.poi = settings.m_importGdfPois = pois;
        HandlerFactoryFDNT factory;
        factory.SetPSTControl(store.get());
        factory.SetIDProvider(&ranges);
        factory.SetClusterDbConfig(&settings);
        creator = std::make_unique<QVFCreator>();
        creator->SetConfig(&config);
        ok = creator->RunImportSteps(factory);
        store->Close();
    }
    static std::string Dump()
    {
        std::ostringstream out;
        DumpGeocodingTables(out);
        return out.str();
    }

    GDFBuilder b{GDFBuilder::Navteq};
    NavteqLayer nt{b};
    std::unique_ptr<QVFCreator> creator;
    AppConfig config;
    ClusterDbConfig& settings = config.GetClusterDbConfig();
    TestRanges ranges;
    std::string dir;
    bool ok = false;
};
