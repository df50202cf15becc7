// Entry point of the permanent-ID store: the start data and the controller interface.
//
// The store keeps, across compile runs, the identifiers of street names and administrative
// clusters per country (country agent) and the border points between export zones with their
// node, edge and cluster numbers (border agent). Which store, and on which back end, is named by
// the store configuration file of the data supplier (see Db2ParseStoreConfig).
#ifndef DATABASEINTERFACE_PERMSTORIMPL_PSTCONTROL_H
#define DATABASEINTERFACE_PERMSTORIMPL_PSTCONTROL_H

#include "VyCommon/MrString.h"

class PSTIDProvider;
class PSTBorderAgent;
class PSTCountryAgent;

class PSTInitData {
public:
    PSTInitData() = default;
    virtual ~PSTInitData() = default;

    void SetConfigFile(const MrString& path) { m_configFile = path; }

    MrString m_configFile;                 // store configuration file; empty after construction
    PSTIDProvider* m_idProvider = nullptr; // cluster ranges of the export zones; not owned
};

class PSTControl {
public:
    // A new controller (not yet open); the caller owns it.
    static PSTControl* Create(const PSTInitData& initData);

    virtual ~PSTControl() = default;
    // true when the store is open and the agents have their root.
    virtual bool Open() = 0;
    // Closes the connection; later agent calls fail cleanly.
    virtual void Close() = 0;
    // Deletes both agents.
    virtual void ReleaseAgents() = 0;
    virtual PSTBorderAgent* GetBorderAgent() = 0;
    virtual PSTCountryAgent* GetCountryAgent() = 0;
};

#endif
