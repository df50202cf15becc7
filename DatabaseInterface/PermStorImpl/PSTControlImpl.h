// The controller of the permanent-ID store.
//
// States: created (agents, no root) -> opened (agents share the root) -> closed (the root's
// connection is closed: agent calls fail) -> agents released -> deleted. When opening fails the
// agents keep no root and report every call as made on a store that is not open.
#ifndef DATABASEINTERFACE_PERMSTORIMPL_PSTCONTROLIMPL_H
#define DATABASEINTERFACE_PERMSTORIMPL_PSTCONTROLIMPL_H

#include "DatabaseInterface/PermStorImpl/PSTControl.h"

#include <memory>
#include <string>

class Db2Store;
class Db2Root;
class PSTBorderAgentImpl;
class PSTCountryAgentImpl;

class PSTControlImpl : public PSTControl {
public:
    explicit PSTControlImpl(const PSTInitData& initData);
    ~PSTControlImpl() override;

    bool Open() override;
    void Close() override;
    void ReleaseAgents() override;
    PSTBorderAgent* GetBorderAgent() override;
    PSTCountryAgent* GetCountryAgent() override;

    // Why the last Open failed (for the log and for tests).
    const std::string& GetOpenError() const { return m_openError; }
    // "sqlite" or "postgresql" once open, else empty.
    std::string GetBackEndName() const;

private:
    MrString m_configFile;
    PSTBorderAgentImpl* m_borderAgent = nullptr;
    std::unique_ptr<Db2Store> m_database;
    std::unique_ptr<Db2Root> m_root;
    PSTCountryAgentImpl* m_countryAgent = nullptr;
    std::string m_openError;
};

#endif
