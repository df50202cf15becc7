// The signpost sub-handler of the TeleAtlas flavour. TeleAtlas data describe a sign as a
// relationship 2128 of the line features of a manoeuvre and the sign point (line, point, ...,
// line), with the sign's texts in destination-information composites ("4J" ...). A sign belongs to
// the routing edge of the manoeuvre's last line feature, the one entered.
//
// ProcessRoutingEdge (once per routing edge, the edge's road name written): for every road element
// of the edge, in guidance order, every 2128 relationship that ends in it gives its signs, unless
// the edge is closed in both directions ("WARNING: AvgSpeed 0 in both directions, but has
// signposts. Routing edge: id(%i)"). The sign's direction is the road element's direction on the
// edge when the element is entered at its from point, the opposite when at its to point. Per
// destination entry:
//  - an exit (sign type "6K" 3): the exit number "4E", an exit-number text;
//  - otherwise the first valid of: the route number (a route text); "6T"; and, without "4H", "9D"
//    or else "4I" (official-name texts with the text type of the sign type: 1 gives 0, 2 gives 1,
//    any other 0 after a report).
// A text already among the edge's texts (by resolved name) is not added again; the first
// occurrence keeps its attributes. The texts are written through the name writer in the edge's
// country into m_signPosts of the road name, their attributes into m_signPostAttributes.
//
// The relationships are read in one scan when the first edge comes; a relationship of another
// shape is reported once there and skipped. Only road elements that some signpost ends in are
// read again. Reports name the source "SignPostHandlerFDTA".
//
// Slot names: ProcessRoutingEdge = CreateSignPosts.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "DatabaseInterface/DatabaseGDF/DBHelper/GDFName.h"
#include "Import/GeocodingFI/SignPostHandlerFI.h"
#include "VyCommon/VyContainer/VyArray.h"

class DbLineFeature;

// What the signpost handlers of both flavours share: whether a text is among the edge's texts
// already (by resolved name), and the internal country ids of ISO alpha-3 codes, looked up once.
bool ContainsResolvedName(VyArrayExtL<GDFName>& texts, GDFName& text);
class CountryIdCache {
public:
    uint8_t IdOf(const std::string& iso3);

private:
    std::unordered_map<std::string, uint8_t> m_ids;
};

class SignPostHandlerFDTA : public SignPostHandlerFI {
public:
    typedef VyArrayExtL<GDFName> Texts;
    typedef VyArray<DbRoadName::SignPostAttribute> Attributes;

    SignPostHandlerFDTA() = default;
    ~SignPostHandlerFDTA() override;

    void ProcessRoutingEdge(dbCursor<DbRoutingEdge>& edge) override;

    // The signs of the relationships 2128 that end in the line feature, appended.
    void AddLineFeatureSignPosts(const DbRoutingEdge& edge, oid_t edgeId, const dbReference<DbLineFeature>& lineRef,
                                 const DbLineFeature& line, Texts& texts, Attributes& attributes, bool directionAB);
    // The direction of a sign on the entered line, coming from previous (see above); lines that do
    // not touch are reported and give false. Always true.
    static bool GetSignDirection(const DbLineFeature& line, const DbLineFeature& previous, bool directionAB,
                                 bool& direction);

private:
    // The combined ids of the line features some well-shaped signpost relationship ends in.
    void ScanSignPosts();
    bool m_scanned = false;
    std::unordered_set<int64_t> m_signedLines;
    std::unordered_set<oid_t> m_badRelationships;
    CountryIdCache m_countryIds;
};
