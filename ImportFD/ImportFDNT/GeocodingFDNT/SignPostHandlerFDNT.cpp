/*
 * Gathers the sign texts that apply to a routing edge and stores them, with one attribute record
 * per text, in the road name the edge refers to. The first call of ProcessRoutingEdge builds an
 * index of the signed line features; later calls only look up the edge's line ids in it, so an
 * edge without signs costs little. ReadSignPosts turns the relationships of a matching line into
 * texts and asks the search object for their direction. That object keeps what it has read of the
 * network for the handler's lifetime, so the network must not change between edges.
 */
#include "ImportFD/ImportFDNT/GeocodingFDNT/SignPostHandlerFDNT.h"

#include <memory>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbRelationship.h"
#include "DatabaseInterface/DatabaseGDF/DbSegmentedAttribute.h"
#include "DatabaseInterface/ProDatabase/DbReaderShelf.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "DbAccess/DbAccessFDNT/DbGeneralFDNT/FeatureProxyFDNT.h"
#include "Import/GeocodingFI/NameWriterFI.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/SignPostHandlerFDTA.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kSignPostHandlerFDNTSource = "SignPostHandlerFDNT";
constexpr uint16_t kSignPost = 2128;
constexpr uint8_t kSignPostHandlerFDNTLinePart = 2;
constexpr uint32_t kSignNote = 0x10000100;

// Two line parts: the shape of a signpost relationship (reported otherwise).
bool WellShaped(const DbRelationship& r, bool report)
{
    // The count is tested first and ends the check, since the tests below index parts 0 and 1. A
    // wrong category does not end it, so a relationship with two bad parts gives two reports.
    if (r.m_partList.size() != 2) {
        if (report)
            AssertionFailed(kSignPostHandlerFDNTSource, 121);
        return false;
    }
    bool ok = true;
    if (r.m_partList[0].m_featureCategory != kSignPostHandlerFDNTLinePart) {
        if (report)
            AssertionFailed(kSignPostHandlerFDNTSource, 122);
        ok = false;
    }
    if (r.m_partList[1].m_featureCategory != kSignPostHandlerFDNTLinePart) {
        if (report)
            AssertionFailed(kSignPostHandlerFDNTSource, 123);
        ok = false;
    }
    return ok;
}


} // namespace

SignPostHandlerFDNT::~SignPostHandlerFDNT() = default;

// Builds the index in three passes: the relationships give the oids of the lines that carry signs,
// loading those gives their ids, and a run over the line features counts the records per id.
void SignPostHandlerFDNT::ScanSignPosts()
{
    // Set before the work, so data without signposts, which leave the index empty and return early
    // below, are not scanned again for each edge.
    m_scanned = true;
    std::unordered_set<oid_t> lines;
    dbCursor<DbRelationship> relationships;
    int selected = 0;
    {
        // The selection reads every relationship once, and the count below every line feature:
        // neither through the file's memory map (what they read would stay resident). The signs
        // themselves are read as usual.
        const DbStreamedReads streamed(DbRelationship::GetDatabase());
        selected = relationships.select(dbQuery("m_relationshipCode=", int32_t(kSignPost)));
    }
    if (selected > 0)
        do {
            const DbRelationship& r = *relationships.get();
            if (r.m_partList.size() == 2 && r.m_partList[1].m_featureCategory == kSignPostHandlerFDNTLinePart)
                lines.insert(r.m_partList[1].m_line.getOid());
        } while (relationships.next());
    // The count starts at 0 because the pass below meets this record too and brings it to 1. When
    // two of these lines share an id, emplace keeps the one entered first and both are counted,
    // giving 2.
    for (oid_t oid : lines) {
        DbLineFeature line;
        if (load(dbReference<DbLineFeature>(oid), line))
            m_signedLines.emplace(line.m_combinedLineFeatureId, SignedLine{oid, 0});
    }
    // How many line features carry each of these ids (exactly one is expected).
    if (m_signedLines.empty())
        return;
    static const dbFieldSet<DbLineFeature> kId{"m_combinedLineFeatureId"};
    const DbStreamedReads streamed(DbLineFeature::GetDatabase());
    dbStream<DbLineFeature> all(kId);
    while (const DbLineFeature* line = all.next()) {
        const auto it = m_signedLines.find(line->m_combinedLineFeatureId);
        if (it != m_signedLines.end())
            ++it->second.count;
    }
}

void SignPostHandlerFDNT::ProcessRoutingEdge(dbCursor<DbRoutingEdge>& edgeCursor)
{
    if (!m_scanned)
        ScanSignPosts();
    const DbRoutingEdge* current = edgeCursor.get();
    if (current == nullptr || m_signedLines.empty())
        return;
    const DbRoutingEdge edge = *current;
    const dbReference<DbRoutingEdge> edgeRef = edgeCursor.currentRef();
    // Shared by all lines of the edge: the entry at one index of attributes describes the text at
    // the same index of texts, so the two must grow together.
    Texts texts;
    Attributes attributes;
    const size_t guidanceCount = edge.m_guidanceEdges.size();
    for (size_t i = 0; i < guidanceCount; ++i) {
        DbGuidanceEdge guidance;
        if (!load(edge.m_guidanceEdges[i], guidance))
            continue;
        const size_t lineCount = guidance.m_lineFeatureList.size();
        for (size_t j = 0; j < lineCount; ++j) {
            const DbLineFeatureRef& entry = guidance.m_lineFeatureList[j];
            const auto signedLine = m_signedLines.find(entry.m_combinedID);
            if (signedLine == m_signedLines.end())
                continue;
            if (signedLine->second.count != 1)
                AssertionFailed(kSignPostHandlerFDNTSource, 84);
            const dbReference<DbLineFeature> lineRef(signedLine->second.line);
            DbLineFeature line;
            if (!load(lineRef, line))
                continue;
            // Both positions must lie strictly inside. With 3 guidance edges of 3 lines each only
            // i=1, j=1 is inner; the middle line of the first guidance edge (i=0, j=1) is not, and
            // with 2 guidance edges no line is.
            const bool inner = i > 0 && i + 1 < guidanceCount && j > 0 && j + 1 < lineCount;
            ReadSignPosts(edgeRef, edge, lineRef, line, entry.m_fromToEqualsAB, inner, texts, attributes);
        }
    }
    if (texts.IsEmpty())
        return; // the road name was written without signs
    DbRoadName road;
    // The stored record is loaded and only its two sign fields are replaced, so the other fields
    // go back as they were.
    if (!m_nameWriter->LoadRoadName(edge.m_roadName, road))
        return;
    road.m_signPosts = m_nameWriter->WriteNames(texts, m_countryIds.IdOf(edge.m_isoCountryCode));
    road.m_signPostAttributes.assign(attributes.GetData(), attributes.GetData() + attributes.GetSize());
    m_nameWriter->UpdateRoadName(edge.m_roadName, road);
}

void SignPostHandlerFDNT::ReadSignPosts(const dbReference<DbRoutingEdge>& edgeRef, const DbRoutingEdge& edge,
                                        const dbReference<DbLineFeature>& lineRef, const DbLineFeature& line,
                                        bool orientation, bool inner, Texts& texts, Attributes& attributes)
{
    for (const DbRelationshipUse& use : line.m_usedInRelationship) {
        if (use.m_relationshipCode != kSignPost)
            continue;
        DbRelationship relationship;
        if (!load(use.m_relationship, relationship) || !WellShaped(relationship, true))
            continue;
        // The line may also take part in signs that point to it as part 0; those belong to the
        // edge of the line they stand on.
        if (relationship.m_partList[1].m_line != lineRef)
            continue;
        if (edge.m_avgSpeedAtoB == 0 && edge.m_avgSpeedBtoA == 0) {
            XLogger::Instance()->Log(XLOG_ERROR,
                                     "WARNING: AvgSpeed 0 in both directions, but has signposts. Routing edge: id(%i)",
                                     int(edgeRef.getOid()));
            continue;
        }
        if (inner)
            XLogger::Instance()->Log(kSignNote,
                                     "WARNING: Signpost declared on inner lineFeature of routingEdge with "
                                     "lineFeature[%lld]",
                                     static_cast<long long>(line.m_combinedLineFeatureId));
        DbLineFeature target;
        if (!load(relationship.m_partList[0].m_line, target))
            continue;
        bool direction = false;
        // One search serves the whole relationship, so its texts all get the same direction. When
        // it fails, none of them is added.
        if (!m_search.FindSignPostDirection(edgeRef, edge, line.m_combinedLineFeatureId,
                                            target.m_combinedLineFeatureId, orientation, direction))
            continue;

        for (const dbReference<DbSegmentedAttribute>& ref : relationship.m_segAttributeList) {
            DbSegmentedAttribute attribute;
            if (!load(ref, attribute))
                continue;
            const dbArray<DbSegAttributeField>& fields = attribute.m_fieldList;
            if (fields.empty()) {
                AssertionFailed(kSignPostHandlerFDNTSource, 147);
                continue;
            }
            GDFName text = NameOfFieldFDNT(fields[0]);
            // A repeat drops the whole attribute, including a compass text it may carry. As texts
            // spans all lines of the edge, the first sign to bring a text also settles its
            // direction.
            if (ContainsResolvedName(texts, text))
                continue;
            DbRoadName::SignPostAttribute sign;
            sign.m_directionAB = direction;
            const std::string& code = fields[0].m_type;
            if (code == "ON") {
                sign.m_isOfficialName = true;
                if (fields.size() == 2) {
                    if (fields[1].m_valueString == "B")
                        sign.m_signTextType = 0;
                    else if (fields[1].m_valueString == "T")
                        sign.m_signTextType = 1;
                }
                texts.Add(text);
                attributes.Add(sign);
            } else if (code == "&R") {
                sign.m_isRoute = true;
                texts.Add(text);
                attributes.Add(sign);
                if (fields.size() != 3)
                    continue;
                const DbSegAttributeField& third = fields[2];
                const bool known = third.m_type == "@F" || third.m_type == "@D";
                if (!known)
                    AssertionFailed(kSignPostHandlerFDNTSource, 194);
                if (third.m_valueString.size() <= 3)
                    AssertionFailed(kSignPostHandlerFDNTSource, 195);
                if (!known || third.m_valueString.size() <= 3)
                    continue;
                DbRoadName::SignPostAttribute compass;
                compass.m_isCompassDirection = true;
                compass.m_directionAB = direction;
                // The length test above ensures that text is left after the language: "ENGNorth"
                // gives the text "North" and the language "ENG".
                texts.Add(GDFName(third.m_valueString.substr(3).c_str(), third.m_valueString.substr(0, 3).c_str()));
                attributes.Add(compass);
            } else if (code == "@X") {
                sign.m_isExitNumber = true;
                texts.Add(text);
                attributes.Add(sign);
            }
        }
    }
}

// Returns the cached ids or reads them once. An edge that cannot be loaded gets an empty list,
// which is cached as well, so it is not tried again and holds no line.
const std::vector<int64_t>& SignPostSearchFDNT::LinesOf(const dbReference<DbRoutingEdge>& edgeRef)
{
    auto it = m_lines.find(edgeRef.getOid());
    if (it != m_lines.end())
        return it->second;
    std::vector<int64_t> lines;
    DbRoutingEdge edge;
    if (load(edgeRef, edge)) {
        for (const dbReference<DbGuidanceEdge>& g : edge.m_guidanceEdges) {
            DbGuidanceEdge guidance;
            if (load(g, guidance))
                for (const DbLineFeatureRef& lf : guidance.m_lineFeatureList)
                    lines.push_back(lf.m_combinedID);
        }
        // Lines inside the junctions at both ends count as held, so a target that lies within a
        // junction is found from the edges meeting there.
        for (const dbReference<DbRoutingNode>& nodeRef : {edge.m_nodeA, edge.m_nodeB}) {
            DbRoutingNode node;
            if (load(nodeRef, node))
                lines.insert(lines.end(), node.m_internalLineFeatureList.begin(), node.m_internalLineFeatureList.end());
        }
    }
    return m_lines.emplace(edgeRef.getOid(), std::move(lines)).first->second;
}

const std::vector<DirectedRoutingEdge>& SignPostSearchFDNT::PredecessorsOf(const DirectedRoutingEdge& e)
{
    // Oid and travel direction are packed into one number: oid 5 gives 11 forward and 10 backward.
    // The two directions have different predecessors, so they need separate entries.
    const uint64_t key = (uint64_t(e.m_edge.getOid()) << 1) | (e.m_forward ? 1u : 0u);
    auto it = m_predecessors.find(key);
    if (it != m_predecessors.end())
        return it->second;
    VyArrayExtL<DirectedRoutingEdge> found;
    e.GetPredecessors(found);
    std::vector<DirectedRoutingEdge> list(found.begin(), found.end());
    return m_predecessors.emplace(key, std::move(list)).first->second;
}

bool SignPostSearchFDNT::HoldsLineFeature(const dbReference<DbRoutingEdge>& edgeRef, int64_t line)
{
    for (int64_t id : LinesOf(edgeRef))
        if (id == line)
            return true;
    return false;
}

namespace {
uint64_t KeyOf(const DirectedRoutingEdge& e)
{
    return (uint64_t(e.m_edge.getOid()) << 1) | (e.m_forward ? 1u : 0u);
}
} // namespace

SignPostSearchFDNT::Walk::Walk(const DirectedRoutingEdge& start) : visited{KeyOf(start)}, frontier{start} {}

// Tests the predecessors for the target before sifting out those already visited. The start edge
// is not tested on its own, yet it can still match here when a loop leads back to it.
bool SignPostSearchFDNT::Step(Walk& walk, int64_t targetLine)
{
    std::vector<DirectedRoutingEdge> next;
    for (const DirectedRoutingEdge& e : walk.frontier) {
        const std::vector<DirectedRoutingEdge>& predecessors = PredecessorsOf(e);
        for (const DirectedRoutingEdge& p : predecessors)
            if (HoldsLineFeature(p.m_edge, targetLine))
                return true;
        for (const DirectedRoutingEdge& p : predecessors)
            if (walk.visited.insert(KeyOf(p)).second)
                next.push_back(p);
    }
    // An empty next level leaves the frontier empty, which the callers take as the end of this
    // walk. On a hit this line is not reached, so the walk must not be stepped further.
    walk.frontier.swap(next);
    return false;
}

// Depth 0 means a direct predecessor of the start holds the target, depth 1 a predecessor of that
// one. A network exhausted early gives bound, the same as a search cut off.
int SignPostSearchFDNT::SearchTargetDepth(const DirectedRoutingEdge& start, int64_t targetLine, int bound)
{
    Walk walk(start);
    for (int depth = 0; depth < bound && !walk.frontier.empty(); ++depth)
        if (Step(walk, targetLine))
            return depth;
    return bound;
}

bool SignPostSearchFDNT::FindSignPostDirection(const dbReference<DbRoutingEdge>& edgeRef, const DbRoutingEdge& edge,
                                               int64_t signLine, int64_t targetLine, bool orientation, bool& direction)
{
    // Both open directions are searched a level at a time, side by side, until one of them finds
    // the target: the other could only find it at the same level or deeper. That decides as the
    // two passes do (within 10 steps, then within 20), since a tie below 10 ties again below 20.
    std::unique_ptr<Walk> ab, ba;
    if (edge.m_avgSpeedAtoB > 0)
        ab = std::make_unique<Walk>(DirectedRoutingEdge(edgeRef, 1));
    if (edge.m_avgSpeedBtoA > 0)
        ba = std::make_unique<Walk>(DirectedRoutingEdge(edgeRef, 0));
    bool abFound = false, baFound = false;
    for (int depth = 0; depth < SignPostHandlerFDNT::kSecondBound && !abFound && !baFound; ++depth) {
        const bool abLive = ab && !ab->frontier.empty(), baLive = ba && !ba->frontier.empty();
        if (!abLive && !baLive)
            break;
        // Both walks take their step before the loop condition looks at the results. Skipping the
        // second after a hit of the first would turn a tie into a win for A to B.
        abFound = abLive && Step(*ab, targetLine);
        baFound = baLive && Step(*ba, targetLine);
    }
    // With a hit for A to B alone, direction is orientation; for B to A alone it is the opposite,
    // so a false orientation gives true. Equal flags mean a tie or no hit within the bound, and
    // direction keeps the value it came with.
    if (abFound != baFound) {
        direction = abFound ? orientation : !orientation;
        return true;
    }
    XLogger::Instance()->Log(XLOG_ERROR,
                             "ERROR: Direction of signpost not deterministic of target-linefeature[%lld] and "
                             "signpost-linefeature[%lld]",
                             static_cast<long long>(targetLine), static_cast<long long>(signLine));
    return false;
}
