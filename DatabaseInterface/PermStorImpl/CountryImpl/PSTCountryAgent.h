// Country agent of the permanent-ID store: identifiers of street names and administrative
// clusters that stay the same from one compile run to the next.
#ifndef DATABASEINTERFACE_PERMSTORIMPL_COUNTRYIMPL_PSTCOUNTRYAGENT_H
#define DATABASEINTERFACE_PERMSTORIMPL_COUNTRYIMPL_PSTCOUNTRYAGENT_H

#include <cstdint>

class PSTCountryAgent {
public:
    // Answer of a call that could not reach the store (not open, or the store failed).
    static constexpr uint32_t kNoId = 0xFFFFFFFFu;

    virtual ~PSTCountryAgent() = default;
    virtual uint32_t GetStreetNameId(uint32_t countryCode, const char* name) = 0;
    virtual uint32_t GetAdministrativeClusterId(uint32_t countryCode, const char* officialCodeHierarchy) = 0;
    // The first administrative-cluster id the agent hands out in a new country: the numbers a
    // caller counts itself stay below it, so that they never meet the agent's.
    virtual uint32_t GetIdLimit() const = 0;
};

#endif
