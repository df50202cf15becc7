/*
 * Hands out lasting ids for the street names and administrative clusters of a country. Both
 * lookups check that a root is set and then share one path, which reads first and opens a writing
 * transaction only on a miss. A batch merely brackets such calls: the root counts the holds and
 * keeps the batch's transaction and error.
 */
#include "DatabaseInterface/PermStorImpl/CountryImpl/PSTCountryAgentImpl.h"

#include "DatabaseInterface/PermStorImpl/Db2Objects/Db2Objects.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

uint32_t PSTCountryAgentImpl::GetStreetNameId(uint32_t countryCode, const char* name)
{
    if (!m_root) {
        AssertionFailed("PSTCountryAgentImpl", 59);
        return kNoId;
    }
    return GetId(countryCode, name, false);
}

uint32_t PSTCountryAgentImpl::GetAdministrativeClusterId(uint32_t countryCode, const char* officialCodeHierarchy)
{
    if (!m_root) {
        AssertionFailed("PSTCountryAgentImpl", 76);
        return kNoId;
    }
    return GetId(countryCode, officialCodeHierarchy, true);
}

// A null text is treated as the empty text. A Db2Failure does not leave this method: it is rolled
// back, logged and answered with kNoId.
uint32_t PSTCountryAgentImpl::GetId(uint32_t countryCode, const char* text, bool administrative)
{
    const std::string key = text ? text : "";
    auto find = [&](Db2Country& country) {
        return administrative ? country.FindAdministrativeCluster(key) : country.FindStreetName(key);
    };
    try {
        // Known texts are only read.
        m_root->BeginRead();
        std::optional<uint32_t> id;
        if (auto country = m_root->FindCountry(countryCode))
            id = find(*country);
        // The read has to end here, since outside a batch BeginWrite starts a transaction of its
        // own.
        m_root->Commit();
        if (id)
            return *id;

        // Missing: create under the writer lock, looking again first (another run may have won).
        m_root->BeginWrite();
        // The two first ids matter only when the country is not stored yet.
        Db2Country country =
            m_root->GetOrCreateCountry(countryCode, m_firstStreetNameID, m_firstAdministrativeClusterID);
        uint32_t result =
            administrative ? country.GetOrCreateAdministrativeCluster(key) : country.GetOrCreateStreetName(key);
        m_root->Commit();
        return result;
    } catch (const Db2Failure& failure) {
        m_root->Rollback();
        XLogger::Instance()->Log(0x10000080, "ERROR: Permanent DB: %s", failure.what());
        return kNoId;
    }
}

bool PSTCountryAgentImpl::BeginBatch()
{
    if (!m_root)
        return false;
    m_root->Hold();
    return true;
}

bool PSTCountryAgentImpl::EndBatch()
{
    if (!m_root)
        return false;
    if (m_root->Release())
        return true;
    // Release resets the failed flag but leaves the message, so it can still be read here.
    XLogger::Instance()->Log(0x10000080, "ERROR: Permanent DB: %s", m_root->HeldError().c_str());
    return false;
}
