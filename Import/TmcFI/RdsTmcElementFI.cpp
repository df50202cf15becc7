/*
 * Keeps a reference as text together with its parsed fields; SetCode stores the text first because
 * IsValid parses the stored member.
 */
#include "Import/TmcFI/RdsTmcElementFI.h"

#include "Import/TmcFI/LocationCode.h"
#include "Tailor/AssertionHandler.h"

RdsTmcElementFI::~RdsTmcElementFI() = default;

void RdsTmcElementFI::SetCode(const MrString& reference)
{
    m_reference = MrString(MrString::Narrow, reference);
    if (!IsValid())
        AssertionFailed("RdsTmcElementFI", 79);
}

void RdsTmcElementFI::SetSecondText(const MrString& version)
{
    m_tableVersion = MrString(MrString::Narrow, version);
    m_hasTableVersion = 1;
}

bool RdsTmcElementFI::IsValid()
{
    // ParseTmcReference reads 10 characters unchecked. A shorter text leaves the code fields at
    // their former values.
    if (m_reference.GetLength() < 10)
        return false;
    const std::string text = m_reference.ToLatin1();
    return ParseTmcReference(text.c_str(), m_locationCode, m_countryCode, m_locationTableNumber, m_pathDirection,
                             m_direction);
}
