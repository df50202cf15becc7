// RoutingGuidanceHandlerFDNT: the routing network of a Navteq GDF database.
//
// The road build is the shared chain walk (RoutingChainWalkFD.h) with the Navteq proxies: every
// road element and ferry connection takes part in a chain (nothing is excluded), only a turn
// prohibition 2103 ends a chain at its point (2101 lets it pass), two line features merge by
// their functional road class and tunnel test (LineFeatureProxyFDNT::CanMergeWith), and a line
// feature continues its predecessor's guidance edge when their guidance attributes are equal
// and neither is part of a lane connectivity relationship (HasSameGuidanceAttributes).
//
// CreateLaneInfo reads the single DbGDFConfig: for the NAV2 variant of Navteq data (supplier 4)
// it logs "Lane Guidance for NAV2 skipped!!" and does nothing; otherwise it runs
// LaneInfoBuilderFDNT. The connection matrices are those of ConnectionMatrixBuilderFDNT (created
// here); step 2 of the base deletes the builder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "DbAccess/DbAccessFDNT/LineFeatureProxyFDNT.h"
#include "DbAccess/DbAccessFDNT/PointFeatureProxyFDNT.h"
#include "ImportFD/ImportFDNT/RoutingGuidanceFDNT/GuidanceEdgeProxyFDNT.h"
#include "ImportFD/ImportFDNT/RoutingGuidanceFDNT/RoutingEdgeProxyFDNT.h"
#include "ImportFD/RoutingGuidanceFD/RoutingChainWalkFD.h"

// What the chain walk asks of Navteq data.
struct ChainFlavourFDNT {
    using Line = LineFeatureProxyFDNT;
    using Point = PointFeatureProxyFDNT;
    using Routing = RoutingEdgeProxyFDNT;
    using Guidance = GuidanceEdgeProxyFDNT;
    static constexpr const char* kSource = "RoutingGuidanceHandlerFDNT";
    static constexpr bool kExcludesLines = false;

    static std::unique_ptr<Line> NewLine(int32_t) { return std::make_unique<Line>(); }
    static void UseCountryLookup(Line&, const std::function<int(const std::string&)>&) {}
    static bool IsRoutable(Line&) { return true; }
    static bool EndsChain(uint16_t relationshipCode) { return relationshipCode == 2103; }
    static bool LeftHandTraffic(const char* isoCountryCode);
};

extern template class RoutingChainWalkFD<ChainFlavourFDNT>;

class RoutingGuidanceHandlerFDNT : public RoutingChainWalkFD<ChainFlavourFDNT> {
public:
    static constexpr int32_t kNav2Supplier = 4;

    RoutingGuidanceHandlerFDNT();
    ~RoutingGuidanceHandlerFDNT() override;

    void CreateLaneInfo() override;
};
