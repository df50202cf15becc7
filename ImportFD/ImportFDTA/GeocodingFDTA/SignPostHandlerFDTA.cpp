/*
 * Attaches the signpost texts of the map data to the road names of routing edges. The first call
 * of ProcessRoutingEdge scans the signpost relationships once and notes which line features are
 * signed; each edge then leads over its guidance edges to its line features, and only signed ones
 * have their relationships read. Texts and attributes gather in two parallel arrays for the whole
 * edge, where equal indexes belong together, and go into the road name in one update at the end.
 * The name writer must be set before an edge with signs is processed.
 */
#include "ImportFD/ImportFDTA/GeocodingFDTA/SignPostHandlerFDTA.h"

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbRelationship.h"
#include "DatabaseInterface/ProDatabase/DbReaderShelf.h"
#include "DbAccess/DbAccessFDTA/RelationshipProxyFDTA.h"
#include "Import/GeocodingFI/NameWriterFI.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kSignPostHandlerFDTASource = "SignPostHandlerFDTA";
constexpr uint16_t kSignPostHandlerFDTASignPost = 2128;
constexpr uint8_t kSignPostHandlerFDTAPointPart = 1;
constexpr uint8_t kSignPostHandlerFDTALinePart = 2;
constexpr int32_t kExitSign = 3;

// Line, point, ..., line: the shape of a signpost relationship.
bool WellShapedFDTA(const DbRelationship& r)
{
    const size_t n = r.m_partList.size();
    // The parts between the second and the last are not tested, which is why
    // AddLineFeatureSignPosts looks at the kind of the part before the last itself.
    return n >= 3 && r.m_partList[0].m_featureCategory == kSignPostHandlerFDTALinePart &&
           r.m_partList[1].m_featureCategory == kSignPostHandlerFDTAPointPart &&
           r.m_partList[n - 1].m_featureCategory == kSignPostHandlerFDTALinePart;
}


// Sign type 1 gives text type 0, 2 gives 1; another is reported and gives 0.
uint8_t TextType(int32_t signType)
{
    if (signType == 1 || signType == 2)
        return uint8_t(signType - 1);
    AssertionFailed(kSignPostHandlerFDTASource, 183);
    return 0;
}
} // namespace

SignPostHandlerFDTA::~SignPostHandlerFDTA() = default;

bool ContainsResolvedName(VyArrayExtL<GDFName>& texts, GDFName& text)
{
    for (GDFName& t : texts)
        if (t.IsEqualResolved(text))
            return true;
    return false;
}

uint8_t CountryIdCache::IdOf(const std::string& iso3)
{
    auto it = m_ids.find(iso3);
    if (it == m_ids.end())
        it = m_ids.emplace(iso3, DbCountryCode::GetIdByISO3Code(iso3)).first;
    // The lookup by ISO code runs once per code; its result, whatever it is, serves all later
    // edges.
    return it->second;
}

void SignPostHandlerFDTA::ScanSignPosts()
{
    // Set before the scan, so that data without signposts are not scanned again for every edge.
    m_scanned = true;
    std::unordered_set<oid_t> lines;
    dbCursor<DbRelationship> relationships;
    int selected = 0;
    {
        // The selection reads every relationship (the POIs' among them) once: not through the
        // file's memory map. The signs themselves are read as usual.
        const DbStreamedReads streamed(DbRelationship::GetDatabase());
        selected = relationships.select(dbQuery("m_relationshipCode=", int32_t(kSignPostHandlerFDTASignPost)));
    }
    if (selected > 0)
        do {
            const DbRelationship& r = *relationships.get();
            if (!WellShapedFDTA(r)) {
                AssertionFailed(kSignPostHandlerFDTASource, 117);
                // Remembered so that AddLineFeatureSignPosts skips it without loading and
                // reporting it a second time.
                m_badRelationships.insert(relationships.currentId());
                continue;
            }
            // Only the last part, the line being entered, gets the sign. The set drops repeats, so
            // a line that ends several relationships is loaded once below.
            lines.insert(r.m_partList[r.m_partList.size() - 1].m_line.getOid());
        } while (relationships.next());
    // Guidance edges name their line features by combined id, so the record ids are translated
    // here; ProcessRoutingEdge can then filter without a query.
    for (oid_t oid : lines) {
        DbLineFeature line;
        if (load(dbReference<DbLineFeature>(oid), line))
            m_signedLines.insert(line.m_combinedLineFeatureId);
    }
}

void SignPostHandlerFDTA::ProcessRoutingEdge(dbCursor<DbRoutingEdge>& edgeCursor)
{
    if (!m_scanned)
        ScanSignPosts();
    const DbRoutingEdge* current = edgeCursor.get();
    if (current == nullptr || m_signedLines.empty())
        return;
    const DbRoutingEdge edge = *current;
    const oid_t edgeId = edgeCursor.currentId();
    Texts texts;
    Attributes attributes;
    for (const dbReference<DbGuidanceEdge>& g : edge.m_guidanceEdges) {
        DbGuidanceEdge guidance;
        if (!load(g, guidance))
            continue;
        for (const DbLineFeatureRef& entry : guidance.m_lineFeatureList) {
            if (m_signedLines.count(entry.m_combinedID) == 0)
                continue;
            dbCursor<DbLineFeature> lines;
            const int n = lines.select(dbQuery("m_combinedLineFeatureId=", entry.m_combinedID));
            if (n != 1)
                AssertionFailed(kSignPostHandlerFDTASource, 76);
            if (n == 0 || lines.get() == nullptr)
                continue;
            const DbLineFeature line = *lines.get();
            AddLineFeatureSignPosts(edge, edgeId, lines.currentRef(), line, texts, attributes, entry.m_fromToEqualsAB);
        }
    }
    if (texts.IsEmpty())
        return; // the road name was written without signs
    DbRoadName road;
    if (!m_nameWriter->LoadRoadName(edge.m_roadName, road))
        return;
    // The assignments replace whatever signs the loaded road name held, rather than adding to
    // them.
    road.m_signPosts = m_nameWriter->WriteNames(texts, m_countryIds.IdOf(edge.m_isoCountryCode));
    road.m_signPostAttributes.assign(attributes.GetData(), attributes.GetData() + attributes.GetSize());
    m_nameWriter->UpdateRoadName(edge.m_roadName, road);
}

void SignPostHandlerFDTA::AddLineFeatureSignPosts(const DbRoutingEdge& edge, oid_t edgeId,
                                                  const dbReference<DbLineFeature>& lineRef, const DbLineFeature& line,
                                                  Texts& texts, Attributes& attributes, bool directionAB)
{
    RelationshipProxyFDTA proxy;
    for (const DbRelationshipUse& use : line.m_usedInRelationship) {
        if (use.m_relationshipCode != kSignPostHandlerFDTASignPost ||
            m_badRelationships.count(use.m_relationship.getOid()) != 0)
            continue;
        DbRelationship relationship;
        if (!load(use.m_relationship, relationship))
            continue;
        if (!WellShapedFDTA(relationship)) {
            AssertionFailed(kSignPostHandlerFDTASource, 117);
            continue;
        }
        const size_t n = relationship.m_partList.size();
        // The line may also be an earlier part of the relationship; the sign then belongs to the
        // line that ends it, not to this one.
        if (relationship.m_partList[n - 1].m_line != lineRef)
            continue;
        if (edge.m_avgSpeedAtoB == 0 && edge.m_avgSpeedBtoA == 0) {
            XLogger::Instance()->Log(0x10000080,
                                     "WARNING: AvgSpeed 0 in both directions, but has signposts. Routing edge: id(%i)",
                                     int(edgeId));
            continue;
        }
        // The line of the manoeuvre before the entered one: the part before the last, or the one
        // before that when it is the sign's point.
        size_t previous = n - 2;
        const uint8_t kind = relationship.m_partList[previous].m_featureCategory;
        if (kind != kSignPostHandlerFDTAPointPart && kind != kSignPostHandlerFDTALinePart)
            AssertionFailed(kSignPostHandlerFDTASource, 141);
        // With line, point, line (n = 3) part 1 is the point, so part 0 is taken; with line,
        // point, line, line (n = 4) part 2 is used directly. As n is at least 3, previous starts
        // at 1 or more and the step back stays in range.
        if (kind == kSignPostHandlerFDTAPointPart)
            --previous;
        DbLineFeature before;
        // Stays false when the line before cannot be loaded; that is reported, and the signs are
        // still added.
        bool direction = false;
        if (relationship.m_partList[previous].m_featureCategory == kSignPostHandlerFDTALinePart &&
            load(relationship.m_partList[previous].m_line, before))
            GetSignDirection(line, before, directionAB, direction);
        else
            AssertionFailed(kSignPostHandlerFDTASource, 150);

        if (proxy.SelectAt(use.m_relationship) == nullptr || !proxy.Load())
            continue;
        const VyArrayExtL<CompositeDestinationInfoFDTA> destinations = proxy.m_destinationInfos;
        for (const CompositeDestinationInfoFDTA& d : destinations) {
            DbRoadName::SignPostAttribute attribute;
            attribute.m_directionAB = direction;
            GDFName text;
            if (d.m_value6K.Value() == kExitSign) {
                attribute.m_isExitNumber = true;
                text = d.m_name4E;
                if (text.IsValid() && !ContainsResolvedName(texts, text)) {
                    texts.Add(text);
                    attributes.Add(attribute);
                }
                continue;
            }
            // The first valid name wins: route number, then 6T, then 9D or 4I, these two only when
            // 4H is not valid. A destination with a route number and a 6T name thus gives just the
            // route entry.
            if (d.m_routeNumberInfo.m_routeNumber.IsValid()) {
                text = d.m_routeNumberInfo.m_routeNumber;
                attribute.m_isRoute = true;
            } else if (d.m_name6T.IsValid()) {
                text = d.m_name6T;
                attribute.m_isOfficialName = true;
                attribute.m_signTextType = TextType(d.m_value6K.Value());
            } else if (!d.m_value4H.IsValid() && (d.m_name9D.IsValid() || d.m_name4I.IsValid())) {
                text = d.m_name9D.IsValid() ? d.m_name9D : d.m_name4I;
                attribute.m_isOfficialName = true;
                attribute.m_signTextType = TextType(d.m_value6K.Value());
            }
            // A destination that matched no branch leaves the text empty and is dropped here. The
            // duplicate test covers all signs gathered for the routing edge so far, so a repeated
            // text keeps the attribute, and with it the direction, of its first appearance.
            if (*text.GetText() != '\0' && !ContainsResolvedName(texts, text)) {
                texts.Add(text);
                attributes.Add(attribute);
            }
        }
    }
}

bool SignPostHandlerFDTA::GetSignDirection(const DbLineFeature& line, const DbLineFeature& previous, bool directionAB,
                                           bool& direction)
{
    // The null test keeps two missing end points from counting as a shared one.
    const auto touches = [&previous](const dbReference<DbPointFeature>& p) {
        return !p.isNull() && (p == previous.m_fromPoint || p == previous.m_toPoint);
    };
    // The line is entered at the end it shares with the line before. At the from point, travel
    // runs from-to and directionAB holds as it is; at the to point it is inverted, so true becomes
    // false. A line that shares both ends counts as entered at its from point.
    if (touches(line.m_fromPoint))
        direction = directionAB;
    else if (touches(line.m_toPoint))
        direction = !directionAB;
    else
        AssertionFailed(kSignPostHandlerFDTASource, 201);
    return true;
}
