/*
 * Sorts the attribute fields of a relationship into composite readers and two name lists. A start
 * field appends a reader to its list and opens it; the following fields are offered to that reader
 * before the switch sees them.
 */
#include "DbAccess/DbAccessFDTA/RelationshipProxyFDTA.h"

using namespace AttributeIndexFDTA;

namespace {

const char* const kRelationshipProxyFDTASource = "RelationshipProxyFDTA";

// Returns the stored element, not the temporary, so the fields collected later end up in the list.
template <class Composite> Composite& Append(VyArrayExtL<Composite>& list)
{
    list.Add(Composite());
    return list[list.GetUpperBound()];
}

} // namespace

RelationshipProxyFDTA::~RelationshipProxyFDTA() = default;

// HandleAttribute only appends, so entries of the previous record would remain without this.
void RelationshipProxyFDTA::ResetCache()
{
    FeatureProxyFDTA::ResetCache();
    m_names4E.RemoveAll();
    m_routeNumberConnectingInfos.RemoveAll();
    m_destinationInfos.RemoveAll();
    m_names4G.RemoveAll();
}

void RelationshipProxyFDTA::HandleAttribute(const DbSegAttributeField& field)
{
    if (OfferToCurrentComposite(field))
        return;
    const AttributeFDTA attribute = ResolveFieldFDTA(field);
    switch (attribute.m_index) {
    case RN:
    case W6:
        StartComposite(Append(m_routeNumberConnectingInfos), field, kRelationshipProxyFDTASource, 82);
        break;
    // Fills the same list as the case above; only the reported line number differs.
    case K6:
        StartComposite(Append(m_routeNumberConnectingInfos), field, kRelationshipProxyFDTASource, 90);
        break;
    case J4:
        StartComposite(Append(m_destinationInfos), field, kRelationshipProxyFDTASource, 97);
        break;
    case E4:
        AppendNameOfFieldFDTA(field, m_names4E);
        break;
    case G4:
        AppendNameOfFieldFDTA(field, m_names4G);
        break;
    default:
        PushOnStack(attribute, field);
        break;
    }
}
