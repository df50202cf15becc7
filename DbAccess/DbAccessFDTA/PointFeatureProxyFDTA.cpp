/*
 * Decodes the segmented attributes of one point feature into plain members and answers the getters
 * from them. Each attribute getter calls Load, which on the first call for a record runs
 * HandleAttribute over its fields; later calls reuse the members until ResetCache.
 * GetAdministrativeContainer stands apart: it follows the record's relationships and needs no
 * decoding.
 */
#include "DbAccess/DbAccessFDTA/PointFeatureProxyFDTA.h"

#include "DatabaseInterface/DatabaseGDF/DbName.h"
#include "DatabaseInterface/DatabaseGDF/DbRelationship.h"
#include "DbAccess/DbGeneral/FieldTexts.h"

using namespace AttributeIndexFDTA;

namespace {

const char* const kPointFeatureProxyFDTASource = "PointFeatureProxyFDTA";

} // namespace

PointFeatureProxyFDTA::~PointFeatureProxyFDTA() = default;

// HandleAttribute writes a member only when its field occurs, so without this reset a value of the
// previous record would show through on a record that lacks the field.
void PointFeatureProxyFDTA::ResetCache()
{
    FeatureProxyFDTA::ResetCache();
    m_countryCapital = false;
    m_populationClass.Clear();
    m_officialNameText.clear();
    m_streetName.clear();
    m_houseNumber.clear();
    m_nationalImportance = false;
    m_telephone.clear();
    m_brandName.clear();
    m_cityName.clear();
    m_resolverCode = -1;
}

void PointFeatureProxyFDTA::HandleAttribute(const DbSegAttributeField& field)
{
    // A composite still collecting gets the field first; what it takes must not be decoded a
    // second time below.
    if (OfferToCurrentComposite(field))
        return;
    const AttributeFDTA attribute = ResolveFieldFDTA(field);
    QString text;
    switch (attribute.m_index) {
    case AN:
        AppendNameOfFieldFDTA(field, m_alternateNames);
        break;
    case ON:
        // The text changes only when the name was appended, so it stays in step with the list.
        if (AppendNameOfFieldFDTA(field, m_officialNames))
            FieldNameText(field, m_officialNameText);
        break;
    case BN:
        FieldNameText(field, m_brandName);
        break;
    case E9:
        // Zero means yes here, and a later field with another value turns the flag off again.
        m_countryCapital = field.m_valueInt == 0;
        break;
    case H9:
        FieldNameText(field, m_houseNumber);
        break;
    case D9:
        FieldNameText(field, m_cityName);
        break;
    case TL:
        // Read into a local first, so a field without text leaves an earlier number intact. "+49
        // (30) 12" is kept as "+493012".
        if (FieldNameText(field, text))
            m_telephone = DigitsAndPlus(text);
        break;
    case T6:
        FieldNameText(field, m_streetName);
        break;
    case IM:
        // Any value but 1 and 2 is reported and leaves the flag as it was.
        if (field.m_valueInt == 1)
            m_nationalImportance = true;
        else if (field.m_valueInt == 2)
            m_nationalImportance = false;
        else
            AssertionFailed(kPointFeatureProxyFDTASource, 130);
        break;
    case B6:
        m_populationClass.Set(field.m_valueInt);
        break;
    case F9:
        m_resolverCode = field.m_valueInt;
        break;
    default:
        PushOnStack(attribute, field);
        break;
    }
}

// The result of Load can be ignored here and in the getters below: without a record it calls
// ResetCache, so the member returned holds its default.
QString PointFeatureProxyFDTA::GetOfficialNameText()
{
    Load();
    return m_officialNameText;
}

QString PointFeatureProxyFDTA::GetStreetName()
{
    Load();
    return m_streetName;
}

QString PointFeatureProxyFDTA::GetHouseNumber()
{
    Load();
    return m_houseNumber;
}

bool PointFeatureProxyFDTA::HasNationalImportance()
{
    Load();
    return m_nationalImportance;
}

QString PointFeatureProxyFDTA::GetTelephone()
{
    Load();
    return m_telephone;
}

QString PointFeatureProxyFDTA::GetBrandName()
{
    Load();
    return m_brandName;
}

// -1 stands both for a record without the field and for no record.
int PointFeatureProxyFDTA::GetResolverCode()
{
    Load();
    return m_resolverCode;
}

QString PointFeatureProxyFDTA::GetCityName()
{
    Load();
    return m_cityName;
}

ValidInt PointFeatureProxyFDTA::GetPopulationClass()
{
    Load();
    return m_populationClass;
}

bool PointFeatureProxyFDTA::IsCountryCapital()
{
    Load();
    return m_countryCapital;
}

// Returns at the first usable relationship; one with another code, that fails to load or has no
// parts is passed over. Without a record it returns null and reports nothing.
AdministrativeContainerFDTA* PointFeatureProxyFDTA::GetAdministrativeContainer()
{
    const DbPointFeature* record = m_cursor.get();
    if (record == nullptr)
        return nullptr;
    for (const DbRelationshipUse& use : record->m_usedInRelationship) {
        if (use.m_relationshipCode != 1006) {
            AssertionFailed(kPointFeatureProxyFDTASource, 207);
            continue;
        }
        DbRelationship relationship;
        if (!load(use.m_relationship, relationship))
            continue;
        // A part count other than 2 is only reported; the first part is still used if there is
        // one.
        if (relationship.m_partList.size() != 2)
            AssertionFailed(kPointFeatureProxyFDTASource, 191);
        if (relationship.m_partList.empty())
            continue;
        const DbFeaturePart& part = relationship.m_partList[0];
        if (part.m_featureCategory == 3)
            return new AdministrativeContainerFDTA(part.m_area);
        if (part.m_featureCategory == 4)
            return new AdministrativeContainerFDTA(part.m_complex);
        // Neither an area (3) nor a complex (4): reported, and the search goes on with the next
        // relationship.
        AssertionFailed(kPointFeatureProxyFDTASource, 202);
    }
    return nullptr;
}
