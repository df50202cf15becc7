#ifndef DATABASEINTERFACE_PERMSTORIMPL_BORDERIMPL_PSTBORDERAGENTIMPL_H
#define DATABASEINTERFACE_PERMSTORIMPL_BORDERIMPL_PSTBORDERAGENTIMPL_H

#include "DatabaseInterface/PermStorImpl/BorderImpl/PSTBorderAgent.h"

#include <unordered_set>

class Db2Root;
class PSTIDProvider;

// Each operation is one transaction: reading takes a snapshot, adding and updating hold the
// store's writer lock from the first lookup to the commit, so that concurrent runs never hand
// out a border number twice nor store one crossing twice.
class PSTBorderAgentImpl : public PSTBorderAgent {
public:
    // Collects the points of one reading call, each position key once.
    class BorderPoints {
    public:
        explicit BorderPoints(VyArray<PSTBorderPoint*>& result) : m_result(result) {}
        virtual ~BorderPoints() = default;
        // true when the key was new (the point is then to be reported).
        bool Add(uint64_t key) { return m_seen.insert(key).second; }

        std::unordered_set<uint64_t> m_seen;
        VyArray<PSTBorderPoint*>& m_result;
    };

    PSTBorderAgentImpl() = default;

    void GetBorderPoints(const VyArray<uint32_t>& zones, VyArray<PSTBorderPoint*>& result) override;
    PSTBorderPoint* AddBorderPoint(int32_t x, int32_t xTolerance, int32_t y, int32_t yTolerance, int32_t level,
                                   uint32_t zone1, uint32_t zone2, const VyArray<const char*>& names1,
                                   const VyArray<const char*>& names2, const char* source) override;
    void UpdateBorderPoint(int32_t x, int32_t y, int32_t level, uint32_t zone1, uint32_t zone2,
                           const VyArray<const char*>& names1, const VyArray<const char*>& names2,
                           uint32_t unused) override;
    bool LastCallSucceeded() const override { return m_lastCallSucceeded; }

    void SetRoot(Db2Root* root) { m_root = root; }
    Db2Root* GetRoot() const { return m_root; }
    void SetIDProvider(PSTIDProvider* provider) { m_idProvider = provider; }

private:
    Db2Root* m_root = nullptr;             // owned by the controller
    PSTIDProvider* m_idProvider = nullptr; // not owned
    bool m_lastCallSucceeded = true;
};

#endif
