/*
 * Turns the attribute fields of one point record into plain values and hands them out through
 * getters. The getters for texts, codes and the importance flag call Load first and then return
 * the members that HandleAttribute filled. ResetCache puts the members back to their defaults
 * before another record is served, because a record's fields overwrite only the members whose
 * codes it carries.
 */
#include "DbAccess/DbAccessFDNT/PointFeatureProxyFDNT.h"

#include "DbAccess/DbGeneral/FieldTexts.h"

namespace {

// The name text of a field; empty when it has neither a DbName record nor a value text.
QString NameTextOrEmpty(const DbSegAttributeField& field)
{
    QString text;
    FieldNameText(field, text);
    return text;
}

} // namespace

PointFeatureProxyFDNT::~PointFeatureProxyFDNT() = default;

// The base is reset together with the members here. A member left out would show the previous
// record's value on a record that lacks its code.
void PointFeatureProxyFDNT::ResetCache()
{
    FeatureProxyFDNT::ResetCache();
    m_population = 0;
    m_capital = false;
    m_officialNameText.clear();
    m_streetName.clear();
    m_houseNumber.clear();
    m_nationalImportance = false;
    m_telephone.clear();
    m_brandName.clear();
    m_chainId = 0;
    // -1 keeps a missing code apart from a stored 0, which the chain id above cannot do.
    m_resolverCode = -1;
}

void PointFeatureProxyFDNT::HandleAttribute(const DbSegAttributeField& field)
{
    const std::string& code = field.m_type;
    if (code == "$P") {
        m_population = field.m_valueInt;
    } else if (code == "$T") {
        m_capital = field.m_valueInt != 0;
    } else if (code == "ON") {
        m_officialNameText = NameTextOrEmpty(field);
    } else if (code == "11") {
        m_streetName = NameTextOrEmpty(field);
    } else if (code == "10") {
        // Taken byte for byte as Latin-1, so 0xE4 becomes the one character U+00E4; a name
        // reference is not followed here.
        m_houseNumber = QString::fromLatin1(field.m_valueString.c_str());
    } else if (code == "IM") {
        if (field.m_valueInt == 1)
            m_nationalImportance = true;
        else if (field.m_valueInt == 2)
            m_nationalImportance = false;
        else
            AssertionFailed("PointFeatureProxyFDNT", 115);
    } else if (code == "TL") {
        m_telephone = DigitsAndPlus(NameTextOrEmpty(field));
    } else if (code == "BN") {
        m_brandName = NameTextOrEmpty(field);
    } else if (code == "%C") {
        m_chainId = field.m_valueInt;
    } else if (code == "$O") {
        m_resolverCode = field.m_valueInt;
    }
}

int PointFeatureProxyFDNT::GetPopulation()
{
    return m_population;
}

bool PointFeatureProxyFDNT::IsCapital()
{
    return m_capital;
}

QString PointFeatureProxyFDNT::GetOfficialNameText()
{
    Load();
    return m_officialNameText;
}

QString PointFeatureProxyFDNT::GetStreetName()
{
    Load();
    return m_streetName;
}

QString PointFeatureProxyFDNT::GetHouseNumber()
{
    Load();
    return m_houseNumber;
}

bool PointFeatureProxyFDNT::HasNationalImportance()
{
    Load();
    return m_nationalImportance;
}

QString PointFeatureProxyFDNT::GetTelephone()
{
    Load();
    return m_telephone;
}

QString PointFeatureProxyFDNT::GetBrandName()
{
    Load();
    return m_brandName;
}

int PointFeatureProxyFDNT::GetChainId()
{
    Load();
    return m_chainId;
}

int PointFeatureProxyFDNT::GetResolverCode()
{
    Load();
    return m_resolverCode;
}
