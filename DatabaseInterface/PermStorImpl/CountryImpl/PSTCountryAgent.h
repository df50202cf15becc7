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

    // A batch: the ids handed out from BeginBatch to EndBatch are stored together when the batch
    // ends (one commit instead of one per new id), with the same ids as one call at a time. Only
    // what the batch committed is stored: a run that dies inside it leaves nothing of it, and a
    // rerun gets the same ids again. EndBatch answers false when the store failed inside the
    // batch (the ids it handed out are then not all stored, and the step that used them must
    // fail). Batches nest; an agent without a store of its own keeps every call as it is.
    virtual bool BeginBatch() { return true; }
    virtual bool EndBatch() { return true; }
};

// The batch of one compile step: begun by the constructor, ended by End() or the destructor.
class PSTCountryBatch {
public:
    explicit PSTCountryBatch(PSTCountryAgent* agent) : m_agent(agent)
    {
        if (m_agent != nullptr)
            m_agent->BeginBatch();
    }
    ~PSTCountryBatch() { End(); }
    PSTCountryBatch(const PSTCountryBatch&) = delete;
    PSTCountryBatch& operator=(const PSTCountryBatch&) = delete;
    // Ends the batch (once); false when it failed.
    bool End()
    {
        PSTCountryAgent* agent = m_agent;
        m_agent = nullptr;
        return agent == nullptr || agent->EndBatch();
    }

private:
    PSTCountryAgent* m_agent;
};

#endif
