// The Navteq part of a country's regional settings: the three address-index flags that the
// Navteq administrative import stores in DbCountry (route levels and populations come from the
// Navteq data itself).
//
// Slots, in order: destructor, AreBuiltUpAreasCities, HasStreetIndexOnOrder8,
// HasStreetIndexOnBuiltUp. A country object is CountrySettingsFDNT<its FI class>, named
// Settings + country word + FDNT (SettingsUSA_FDNT for the USA); DefaultRegionalSettingsFDNT
// answers for countries nobody registered.
#pragma once

#include "Import/RegionalSettings/RegionalSettingsFI/CountrySettingsFI.h"

class RegionalSettingsFDNT {
public:
    RegionalSettingsFDNT() = default;
    RegionalSettingsFDNT(const RegionalSettingsFDNT&) = delete;
    RegionalSettingsFDNT& operator=(const RegionalSettingsFDNT&) = delete;
    virtual ~RegionalSettingsFDNT();

    virtual bool AreBuiltUpAreasCities() const;   // base false
    virtual bool HasStreetIndexOnOrder8() const;  // base true
    virtual bool HasStreetIndexOnBuiltUp() const; // base false
};

class DefaultRegionalSettingsFDNT : public RegionalSettingsFI, public RegionalSettingsFDNT {};

// Australia, Puerto Rico and the USA index streets by built-up area.
constexpr bool NorthAmericanIndexFDNT(RegionalCountry country)
{
    return country == RegionalCountry::Australia || country == RegionalCountry::PuertoRico ||
           country == RegionalCountry::USA;
}

template <class FI> class CountrySettingsFDNT : public FI, public RegionalSettingsFDNT {
public:
    bool AreBuiltUpAreasCities() const override { return NorthAmericanIndexFDNT(FI::kCountry); }
    bool HasStreetIndexOnOrder8() const override { return !NorthAmericanIndexFDNT(FI::kCountry); }
    bool HasStreetIndexOnBuiltUp() const override { return NorthAmericanIndexFDNT(FI::kCountry); }
};

using SettingsAustraliaFDNT = CountrySettingsFDNT<SettingsAustraliaFI>;
using SettingsAustriaFDNT = CountrySettingsFDNT<SettingsAustriaFI>;
using SettingsBelgiumFDNT = CountrySettingsFDNT<SettingsBelgiumFI>;
using SettingsBulgariaFDNT = CountrySettingsFDNT<SettingsBulgariaFI>;
using SettingsCanadaFDNT = CountrySettingsFDNT<SettingsCanadaFI>;
using SettingsChinaFDNT = CountrySettingsFDNT<SettingsChinaFI>;
using SettingsCroatiaFDNT = CountrySettingsFDNT<SettingsCroatiaFI>;
using SettingsCzechRepublicFDNT = CountrySettingsFDNT<SettingsCzechRepublicFI>;
using SettingsDenmarkFDNT = CountrySettingsFDNT<SettingsDenmarkFI>;
using SettingsEstoniaFDNT = CountrySettingsFDNT<SettingsEstoniaFI>;
using SettingsFinlandFDNT = CountrySettingsFDNT<SettingsFinlandFI>;
using SettingsFranceFDNT = CountrySettingsFDNT<SettingsFranceFI>;
using SettingsGermanyFDNT = CountrySettingsFDNT<SettingsGermanyFI>;
using SettingsGreatBritainFDNT = CountrySettingsFDNT<SettingsGreatBritainFI>;
using SettingsGreeceFDNT = CountrySettingsFDNT<SettingsGreeceFI>;
using SettingsHungariaFDNT = CountrySettingsFDNT<SettingsHungariaFI>;
using SettingsIrelandFDNT = CountrySettingsFDNT<SettingsIrelandFI>;
using SettingsItalyFDNT = CountrySettingsFDNT<SettingsItalyFI>;
using SettingsLatviaFDNT = CountrySettingsFDNT<SettingsLatviaFI>;
using SettingsLithuaniaFDNT = CountrySettingsFDNT<SettingsLithuaniaFI>;
using SettingsNetherlandsFDNT = CountrySettingsFDNT<SettingsNetherlandsFI>;
using SettingsNorwayFDNT = CountrySettingsFDNT<SettingsNorwayFI>;
using SettingsPolandFDNT = CountrySettingsFDNT<SettingsPolandFI>;
using SettingsPortugalFDNT = CountrySettingsFDNT<SettingsPortugalFI>;
using SettingsPuertoRicoFDNT = CountrySettingsFDNT<SettingsPuertoRicoFI>;
using SettingsRumaniaFDNT = CountrySettingsFDNT<SettingsRumaniaFI>;
using SettingsSlovakRepublicFDNT = CountrySettingsFDNT<SettingsSlovakRepublicFI>;
using SettingsSloveniaFDNT = CountrySettingsFDNT<SettingsSloveniaFI>;
using SettingsSpainFDNT = CountrySettingsFDNT<SettingsSpainFI>;
using SettingsSwedenFDNT = CountrySettingsFDNT<SettingsSwedenFI>;
using SettingsSwitzerlandFDNT = CountrySettingsFDNT<SettingsSwitzerlandFI>;
using SettingsTurkeyFDNT = CountrySettingsFDNT<SettingsTurkeyFI>;
using SettingsUSA_FDNT = CountrySettingsFDNT<SettingsUSA_FI>;
using SettingsVirginIslandsFDNT = CountrySettingsFDNT<SettingsVirginIslandsFI>;
