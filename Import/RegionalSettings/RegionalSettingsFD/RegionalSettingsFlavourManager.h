// What the TeleAtlas and Navteq managers share: the construction order (the flavour's default
// object, then one object per country of RegionalCountriesFI with the country's code and ISO-3
// code) and the lookup of the flavour part, filled in step with the format-independent part.
#pragma once

#include "Import/RegionalSettings/RegionalSettingsFI/CountrySettingsFI.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"

template <class Part, class Default, template <class> class Country>
class RegionalSettingsFlavourManager : public RegionalSettingsManagerFI {
public:
    // The flavour part of the country's object, or of the default object.
    const Part& GetFlavourSettings(unsigned long countryCode) const { return m_flavour.Get(countryCode); }
    const Part& GetFlavourSettings(const char* iso3) const { return m_flavour.Get(iso3); }

protected:
    RegionalSettingsFlavourManager()
    {
        Default* fallback = new Default();
        AddDefault(fallback);
        m_flavour.AddDefault(fallback);
        RegionalCountriesFI::ForEach([this]<class FI>() {
            const RegionalCountryRow& row = RegionalCountryRowOf(FI::kCountry);
            Country<FI>* settings = new Country<FI>();
            Register(settings, row.code, row.iso3);
            m_flavour.Register(settings, row.code, row.iso3);
        });
    }

private:
    RegionalSettingsTable<Part> m_flavour; // not owning
};
