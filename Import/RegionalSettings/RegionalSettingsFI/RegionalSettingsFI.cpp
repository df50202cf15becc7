/*
 * Answers questions about one country from its table row, or with neutral values when the object
 * was built without a row. The constructors replace missing lists with empty ones that hold just
 * an end mark, so the loops over routes and states need no null check. Methods that read the row
 * directly test m_row first, because the default object has none.
 */
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsFI.h"

#include "Import/RegionalSettings/RegionalSettingsFI/CountrySettingsFI.h"
#include "Import/RegionalSettings/RegionalSettingsFI/StreetNameSearchKeys.h"
#include "Tailor/AssertionHandler.h"

namespace {
const char* const kNoRoutes[] = {""};
const RegionalStateEntry kNoStates[] = {{nullptr, nullptr}};
} // namespace

RegionalSettingsFI::RegionalSettingsFI() : m_majorRoutes(kNoRoutes), m_stateTable(kNoStates) {}

// Only the address of the row is kept, so the row must outlive this object.
RegionalSettingsFI::RegionalSettingsFI(const RegionalCountryRow& row)
    : m_leftHandTraffic(row.leftHandTraffic), m_milesPerHour(row.milesPerHour),
      m_majorRoutes(row.majorRoutes ? row.majorRoutes : kNoRoutes),
      m_stateTable(row.stateTable ? row.stateTable : kNoStates), m_row(&row)
{
}

RegionalSettingsFI::~RegionalSettingsFI() = default;

bool RegionalSettingsFI::IsMajorRouteNumber(const MrString& text) const
{
    const std::string wanted = text.ToLatin1();
    // The end mark is tested before the comparison, so an empty text never counts as a major
    // route.
    for (const char* const* route = m_majorRoutes; **route != '\0'; ++route) {
        if (wanted == *route)
            return true;
    }
    return false;
}

void RegionalSettingsFI::NormaliseRouteNumber(MrString&, uint8_t) const {}

uint8_t RegionalSettingsFI::GetDefaultLanguage() const
{
    return m_row ? m_row->language : 0;
}

bool RegionalSettingsFI::HasStateTable() const
{
    return m_stateTable->name != nullptr;
}

// Appends nothing and leaves the list alone; the result just tells whether the row names a
// street-type list.
bool RegionalSettingsFI::AddStreetWordsA(VyArray<VyString>&) const
{
    return m_row && m_row->streetTypes[0] != StreetTypeList::None;
}

bool RegionalSettingsFI::AddStreetTypeWords(VyArray<VyString>& words) const
{
    // The first slot alone decides: a row with None there adds nothing, even if its second slot
    // were filled. A second slot of None is still handed to AppendStreetTypeWords.
    if (!m_row || m_row->streetTypes[0] == StreetTypeList::None)
        return false;
    for (StreetTypeList list : m_row->streetTypes)
        AppendStreetTypeWords(list, words);
    return true;
}

bool RegionalSettingsFI::AddStreetWordsB(VyArray<VyString>&) const
{
    return m_row && m_row->streetTypes[0] != StreetTypeList::None;
}

bool RegionalSettingsFI::HasSpecialNameRules() const
{
    return m_row && m_row->specialNameRules;
}

void RegionalSettingsFI::BuildSearchKey(const QString& source, QString& key) const
{
    key = source;
}

MrString RegionalSettingsFI::GetStateAbbreviation(const MrString& name) const
{
    // Latin-1 case folding of the common library; the process locale stays as it is.
    const std::string wanted = name.ToLatin1();
    // The whole name must match apart from case: "Texas" finds "TEXAS" and gives "TX", while "Tex"
    // runs to the end mark and is reported below.
    for (const RegionalStateEntry* e = m_stateTable; e->name != nullptr; ++e) {
        if (CompareNoCaseNullSafe(e->name, wanted.c_str()) == 0) {
            if (e->abbreviation == nullptr)
                break;
            return MrString(e->abbreviation);
        }
    }
    AssertionFailed("RegionalSettings/RegionalSettingsFI/RegionalSettingsFI", 121);
    return MrString();
}
