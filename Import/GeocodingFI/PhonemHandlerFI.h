// PhonemHandlerFI: the phoneme sub-handler of the geocoding import. The driver creates it only
// when the configuration's phoneme switch is on, gives it the configuration, runs it once and
// deletes it. The TeleAtlas flavour's run does nothing; the Navteq flavour reads the phoneme
// files that the configuration lists per country.
#pragma once

class ClusterDbConfig;

class PhonemHandlerFI {
public:
    PhonemHandlerFI() = default;
    PhonemHandlerFI(const PhonemHandlerFI&) = delete;
    PhonemHandlerFI& operator=(const PhonemHandlerFI&) = delete;
    virtual ~PhonemHandlerFI();

    virtual void Run() = 0;

    void SetClusterDbConfig(ClusterDbConfig* config) { m_config = config; }
    ClusterDbConfig* GetClusterDbConfig() const { return m_config; }
    // Set by a run that could not read what it had to (after its "ERROR:" line): the driver
    // then fails the geocoding step.
    bool Failed() const { return m_failed; }

protected:
    ClusterDbConfig* m_config = nullptr; // not owned
    bool m_failed = false;
};
