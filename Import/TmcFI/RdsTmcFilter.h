// RdsTmcFilter drops the RDS-TMC references of a line feature that name another version of a
// location table than the catalogue of the run configuration holds for the data's supplier and
// release. A reference stays when it states no version (or an empty one: the TeleAtlas proxies
// give every reference a version text, empty without the attribute), when its table is not in the catalogue
// for this supplier and release, or when its version equals the catalogue's ignoring case.
//
//     RdsTmcFilter filter(&clusterDbConfig, supplier, major, minor);
//     VyArray<RdsTmcElementFI> refs = proxy->GetAllTmcElements();
//     filter.Filter(refs);
#pragma once

#include <cstdint>

#include "Import/TmcFI/RdsTmcElementFI.h"
#include "VyCommon/VyContainer/VyArray.h"

class ClusterDbConfig;

class RdsTmcFilter {
public:
    RdsTmcFilter(ClusterDbConfig* config, uint32_t supplier, uint16_t majorVersion, uint16_t minorVersion);
    virtual ~RdsTmcFilter();

    // Removes the references of other table versions in place, keeping the order of the rest.
    void Filter(VyArray<RdsTmcElementFI>& list) const;

    uint32_t GetSupplier() const { return m_supplier; }
    uint16_t GetMajorVersion() const { return m_majorVersion; }
    uint16_t GetMinorVersion() const { return m_minorVersion; }

private:
    uint32_t m_supplier;
    uint16_t m_majorVersion;
    uint16_t m_minorVersion;
    ClusterDbConfig* m_clusterDbConfig; // not owned
};
