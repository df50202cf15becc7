#pragma once
// A GDF database of the Navteq flavour for one test: describe it in `b` / `nt`, then Open().
// Assertion reports and log lines are counted from the start of the test; the run caches of the
// Navteq area proxy start empty.
#include "DbAccess/DbAccessFDNT/AreaFeatureProxyFDNT.h"
#include "tests/common/GdfFixture.h"
#include "tests/gdf_builder/NavteqLayer.h"

class NavteqFixture : public GdfFixture {
protected:
    NavteqFixture() : GdfFixture(GDFBuilder::Navteq, "qvf_nt_"), nt(b) {}
    void SetUp() override
    {
        GdfFixture::SetUp();
        AreaFeatureProxyFDNT::ClearRunCaches();
    }

    // The object ids a cache holds, most recently used first.
    static std::vector<uint32_t> CachedIds(AreaFeatureProxyFDNT::RunCache which)
    {
        std::vector<uint32_t> out;
        for (uint32_t id : AreaFeatureProxyFDNT::GetRunCache(which).GetAreaIds())
            out.push_back(id);
        return out;
    }
    static uint32_t Id(const dbReference<DbAreaFeature>& ref) { return uint32_t(ref.getOid()); }

    NavteqLayer nt;
};
