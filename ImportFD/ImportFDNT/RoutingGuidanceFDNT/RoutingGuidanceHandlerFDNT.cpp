/*
 * Binds the shared routing build to Navteq data by supplying the side of traffic from the regional
 * settings, the connection matrix builder and the lane information step.
 */
#include "ImportFD/ImportFDNT/RoutingGuidanceFDNT/RoutingGuidanceHandlerFDNT.h"

#include "DatabaseInterface/DatabaseGDF/DbGDFConfig.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDNT/RegionalSettingsManagerFDNT.h"
#include "ImportFD/ImportFDNT/RoutingGuidanceFDNT/ConnectionMatrixBuilderFDNT/ConnectionMatrixBuilderFDNT.h"
#include "ImportFD/ImportFDNT/RoutingGuidanceFDNT/LaneInfoBuilderFDNT.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kRoutingGuidanceHandlerFDNTSource = "RoutingGuidanceHandlerFDNT";
} // namespace

bool ChainFlavourFDNT::LeftHandTraffic(const char* isoCountryCode)
{
    return RegionalSettingsManagerFDNT::Instance().GetSettings(isoCountryCode).m_leftHandTraffic != 0;
}

RoutingGuidanceHandlerFDNT::RoutingGuidanceHandlerFDNT()
{
    // Handed over to the base, which frees it, so the destructor here must not delete it too.
    m_matrixBuilder = new ConnectionMatrixBuilderFDNT;
}

RoutingGuidanceHandlerFDNT::~RoutingGuidanceHandlerFDNT() = default;

void RoutingGuidanceHandlerFDNT::CreateLaneInfo()
{
    dbCursor<DbGDFConfig> config;
    // Any number of records other than one is reported but does not end the step: without a
    // current record the supplier test fails and lanes are still built.
    if (config.select() != 1)
        AssertionFailed(kRoutingGuidanceHandlerFDNTSource, 32);
    if (config.get() != nullptr && config->m_supplier == kNav2Supplier) {
        XLogger::Instance()->Log(XLOG_PROGRESS, "Lane Guidance for NAV2 skipped!!");
        return;
    }
    LaneInfoBuilderFDNT builder;
    builder.Build();
}
