// The names and route numbers of one GDF road element (a line feature), limited and cleaned for
// geocoding and map labels: at most 16 official names ("ON"), 16 alternate names ("AN") and 16
// route numbers (the route-number sets, see RouteNumberSets.h), plus the names of the element's
// additional-information list. Motorway-junction words are abbreviated in all names.
//
//     gui::RoadElemGeocodingInfo info(lineFeature);     // reads the GDF database
//     for (int i = 0; i < info.GetRouteNumbers().GetSize(); ++i) use(info.GetRouteNumbers()[i].m_text);
#pragma once

#include <cstdint>
#include <string>

#include "VyCommon/VyContainer/VyArray.h"

class DbLineFeature;

namespace gui {

// A name: its text, a second text (language or code), a value and two flags.
struct NameEntry {
    std::string m_text;
    std::string m_second;
    uint32_t m_value = 0;
    uint8_t m_flag1 = 0;
    uint8_t m_flag2 = 0;
};

class RoadElemGeocodingInfo {
public:
    static constexpr int kMaxNames = 16;

    explicit RoadElemGeocodingInfo(const DbLineFeature& feature);
    virtual ~RoadElemGeocodingInfo();
    RoadElemGeocodingInfo(const RoadElemGeocodingInfo&) = delete;
    RoadElemGeocodingInfo& operator=(const RoadElemGeocodingInfo&) = delete;

    const VyArrayExtL<NameEntry>& GetOfficialNames() const { return m_officialNames; }
    const VyArrayExtL<NameEntry>& GetAlternateNames() const { return m_alternateNames; }
    // Route numbers; the route-number text is the entry's text, its four-character code the second.
    const VyArrayExtL<NameEntry>& GetRouteNumbers() const { return m_routeNumbers; }
    const VyArrayExtL<uint8_t>& GetRouteTypes() const { return m_routeTypes; }
    const VyArrayExtL<uint8_t>& GetRouteFlags() const { return m_routeFlags; }
    // The code of each route number split into its first character and the three after it.
    const VyArrayExtL<std::string>& GetRouteCodePrefixes() const { return m_routeCodePrefixes; }
    const VyArrayExtL<std::string>& GetRouteCodeSuffixes() const { return m_routeCodeSuffixes; }
    const VyArrayExtL<NameEntry>& GetOwnNames() const { return m_ownNames; }

    // Replaces the motorway-junction words, every occurrence, case-sensitive, in this order:
    // "ANSCHLUSSSTELLE" -> "AS", "AS." -> "AS", "AUTOBAHNDREIECK" -> "AD", "AUTOBAHNKREUZ" -> "AK".
    static std::string AbbreviateJunctionWords(const std::string& text);

private:
    void CollectNames(const DbLineFeature& feature, const char* type, const char* kind, VyArrayExtL<NameEntry>& out);
    void CollectRouteNumbers(const DbLineFeature& feature);
    void CollectOwnNames(const DbLineFeature& feature);

    VyArrayExtL<NameEntry> m_officialNames;
    VyArrayExtL<NameEntry> m_alternateNames;
    VyArrayExtL<NameEntry> m_routeNumbers;
    VyArrayExtL<uint8_t> m_routeTypes;
    VyArrayExtL<uint8_t> m_routeFlags;
    VyArrayExtL<std::string> m_routeCodePrefixes;
    VyArrayExtL<std::string> m_routeCodeSuffixes;
    VyArrayExtL<NameEntry> m_ownNames;
};

} // namespace gui
