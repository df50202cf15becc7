// SignPostHandlerFI: the signpost sub-handler of the geocoding import. The flavours
// (SignPostHandlerFDTA, SignPostHandlerFDNT) read the signposts of the edge's road elements and
// add them, written through the name writer, to the edge's road name (m_signPosts and
// m_signPostAttributes of DbRoadName). The driver calls ProcessRoutingEdge once per routing edge,
// after the road name is written and before the edge record is written back.
#pragma once

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"

class NameWriterFI;

class SignPostHandlerFI {
public:
    SignPostHandlerFI() = default;
    SignPostHandlerFI(const SignPostHandlerFI&) = delete;
    SignPostHandlerFI& operator=(const SignPostHandlerFI&) = delete;
    virtual ~SignPostHandlerFI();

    // The cursor stands on the routing edge, its record up to date (its road name written); the
    // handler reads it and changes the road name through the name writer (LoadRoadName,
    // UpdateRoadName). The driver writes the edge's road name and house numbers back. Base:
    // nothing.
    virtual void ProcessRoutingEdge(dbCursor<DbRoutingEdge>& edge);

    void SetNameWriter(NameWriterFI* writer) { m_nameWriter = writer; }
    NameWriterFI* GetNameWriter() const { return m_nameWriter; }

protected:
    NameWriterFI* m_nameWriter = nullptr; // set by the driver, not owned
};
