#include "Import/TmcFI/RdsTmcFilter.h"

#include "Configuration/ClusterDbConfig.h"
#include "Configuration/CountryCodeElement.h"
#include "Tailor/AssertionHandler.h"

RdsTmcFilter::RdsTmcFilter(ClusterDbConfig* config, uint32_t supplier, uint16_t majorVersion, uint16_t minorVersion)
    : m_supplier(supplier), m_majorVersion(majorVersion), m_minorVersion(minorVersion), m_clusterDbConfig(config)
{
}

RdsTmcFilter::~RdsTmcFilter() = default;

void RdsTmcFilter::Filter(VyArray<RdsTmcElementFI>& list) const
{
    if (m_clusterDbConfig == nullptr) {
        AssertionFailed("RdsTmcFilter", 41);
        return;
    }
    CountryCodeElement key(0, 0, m_supplier, m_majorVersion, m_minorVersion);
    int i = 0;
    while (i < list.GetSize()) {
        const RdsTmcElementFI& element = list[i];
        // Without a version text (none stated, or an empty one) there is nothing to compare: the
        // reference stays. Each one is looked up under its own table, never under the key of the
        // reference before it.
        bool keep = element.m_hasTableVersion != 1 || element.m_tableVersion.IsEmpty();
        if (!keep) {
            key.m_countryCode = element.m_countryCode;
            key.m_locationTableNumber = element.m_locationTableNumber;
            MrString version(MrString::Narrow);
            keep = !m_clusterDbConfig->FindLocationTablePath(key, version) ||
                   version.CompareNoCase(element.m_tableVersion) == 0;
        }
        if (keep)
            ++i;
        else
            list.RemoveAt(i);
    }
}
