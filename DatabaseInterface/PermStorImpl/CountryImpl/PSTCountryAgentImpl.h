#ifndef DATABASEINTERFACE_PERMSTORIMPL_COUNTRYIMPL_PSTCOUNTRYAGENTIMPL_H
#define DATABASEINTERFACE_PERMSTORIMPL_COUNTRYIMPL_PSTCOUNTRYAGENTIMPL_H

#include "DatabaseInterface/PermStorImpl/CountryImpl/PSTCountryAgent.h"

class Db2Root;

// Each call is one transaction: a text already stored is only read; a missing country and entry
// are created together under the store's writer lock, so that concurrent runs agree on them.
// Inside a batch the calls that create share one transaction (see Db2Root::Hold).
class PSTCountryAgentImpl : public PSTCountryAgent {
public:
    PSTCountryAgentImpl(uint32_t firstStreetNameId, uint32_t firstAdministrativeClusterId)
        : m_firstStreetNameID(firstStreetNameId), m_firstAdministrativeClusterID(firstAdministrativeClusterId)
    {
    }

    uint32_t GetStreetNameId(uint32_t countryCode, const char* name) override;
    uint32_t GetAdministrativeClusterId(uint32_t countryCode, const char* officialCodeHierarchy) override;
    uint32_t GetIdLimit() const override { return m_firstAdministrativeClusterID; }
    // The batch is the root's (Db2Root::Hold): the border agent's calls on the same store join it.
    bool BeginBatch() override;
    bool EndBatch() override;

    void SetRoot(Db2Root* root) { m_root = root; }
    Db2Root* GetRoot() const { return m_root; }

    const uint32_t m_firstStreetNameID;
    const uint32_t m_firstAdministrativeClusterID;

private:
    uint32_t GetId(uint32_t countryCode, const char* text, bool administrative);

    Db2Root* m_root = nullptr; // owned by the controller
};

#endif
