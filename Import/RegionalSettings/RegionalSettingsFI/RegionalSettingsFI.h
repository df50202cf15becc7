// The format-independent part of one country's regional settings.
//
// One object per country (and one default object for countries nobody registered) answers what
// the import and the address export need to know of a country: default language of names, major
// route numbers, how a route number is shortened, traffic side, speed unit, state abbreviations,
// street-type words and the search key of a name. The managers (RegionalSettingsManagerFI.h) own
// the objects; they never change after construction.
//
// Slots, in order: destructor, IsMajorRouteNumber, NormaliseRouteNumber, GetDefaultLanguage,
// HasStateTable, AddStreetWordsA, AddStreetTypeWords, AddStreetWordsB, HasSpecialNameRules,
// BuildSearchKey. The TeleAtlas and Navteq proxy code calls NormaliseRouteNumber "CleanUpName".
//
// The base answers: no major routes, route numbers unchanged, language 0 (none), no state table,
// no street words, no special name rules, the search key a copy of the source text. A country
// built from its table row (CountrySettingsFI.h) answers its row instead.
#pragma once

#include <cstdint>

#include <QString>

#include "Import/RegionalSettings/RegionalSettingsFI/StateTables.h"
#include "VyCommon/MrString.h"
#include "VyCommon/Strings/VyString.h"
#include "VyCommon/VyContainer/VyArray.h"

struct RegionalCountryRow;

class RegionalSettingsFI {
public:
    RegionalSettingsFI();
    RegionalSettingsFI(const RegionalSettingsFI&) = delete;
    RegionalSettingsFI& operator=(const RegionalSettingsFI&) = delete;
    virtual ~RegionalSettingsFI();

    // The text equals one entry of the major-route list (exact, case-sensitive).
    virtual bool IsMajorRouteNumber(const MrString& text) const;
    // Shortens a route number for display, in place; the type is the route number type.
    virtual void NormaliseRouteNumber(MrString& routeNumber, uint8_t type) const;
    // Internal language code of names in this country (0: none).
    virtual uint8_t GetDefaultLanguage() const;
    virtual bool HasStateTable() const;
    // The three word lists of the country record; each appends to the list it is given. The
    // result says whether the country has such lists at all.
    virtual bool AddStreetWordsA(VyArray<VyString>& words) const;
    virtual bool AddStreetTypeWords(VyArray<VyString>& words) const;
    virtual bool AddStreetWordsB(VyArray<VyString>& words) const;
    virtual bool HasSpecialNameRules() const;
    // Turns the source text into the key under which the name is searched; the key is changed.
    virtual void BuildSearchKey(const QString& source, QString& key) const;

    // Postal abbreviation of a state or province name (Latin-1 case folding). A name outside the
    // table, or a row without abbreviation, is reported through the assertion handler and
    // answers an empty text.
    MrString GetStateAbbreviation(const MrString& name) const;

    uint8_t m_firstFlag = 1;
    uint8_t m_leftHandTraffic = 0;
    uint8_t m_milesPerHour = 0;
    const char* const* m_majorRoutes;       // ended by an empty text
    const RegionalStateEntry* m_stateTable; // ended by a null name

protected:
    explicit RegionalSettingsFI(const RegionalCountryRow& row);

private:
    const RegionalCountryRow* m_row = nullptr; // null for the default object
};
