// RoutingGuidanceHandlerFDTA: the routing network of a TeleAtlas GDF database.
//
// The road build is the shared chain walk (RoutingChainWalkFD.h) with the TeleAtlas proxies: a
// line feature that is not routable is recorded with a null edge and counted as excluded, and
// the turn prohibitions 2101 and 2103 end a chain at their points.
//
// The connection matrices are those of ConnectionMatrixBuilderFDTA (created here); step 2 of
// the base deletes the builder. TeleAtlas data carry no lane information.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "DbAccess/DbAccessFDTA/LineFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/PointFeatureProxyFDTA.h"
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/GuidanceEdgeProxyFDTA.h"
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/RoutingEdgeProxyFDTA.h"
#include "ImportFD/RoutingGuidanceFD/RoutingChainWalkFD.h"

// What the chain walk asks of TeleAtlas data.
struct ChainFlavourFDTA {
    using Line = LineFeatureProxyFDTA;
    using Point = PointFeatureProxyFDTA;
    using Routing = RoutingEdgeProxyFDTA;
    using Guidance = GuidanceEdgeProxyFDTA;
    static constexpr const char* kSource = "RoutingGuidanceHandlerFDTA";
    static constexpr bool kExcludesLines = true;

    static std::unique_ptr<Line> NewLine(int32_t worldRegion) { return std::make_unique<Line>(worldRegion); }
    static void UseCountryLookup(Line& line, std::function<int(const std::string&)> lookup)
    {
        line.SetCountryCodeLookup(std::move(lookup));
    }
    static bool IsRoutable(Line& line) { return line.IsRoutable(); }
    static bool EndsChain(uint16_t relationshipCode) { return relationshipCode == 2101 || relationshipCode == 2103; }
    static bool LeftHandTraffic(const char* isoCountryCode);
};

extern template class RoutingChainWalkFD<ChainFlavourFDTA>;

class RoutingGuidanceHandlerFDTA : public RoutingChainWalkFD<ChainFlavourFDTA> {
public:
    RoutingGuidanceHandlerFDTA();
    ~RoutingGuidanceHandlerFDTA() override;

    void CreateLaneInfo() override {}
};
