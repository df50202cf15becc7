// The TeleAtlas part of a country's regional settings: road levels of route-number types,
// inhabitants of population classes, and the three address-index flags that the administrative
// import stores in DbCountry.
//
// Slots, in order: destructor, AreBuiltUpAreasCities, HasStreetIndexOnOrder8,
// HasStreetIndexOnBuiltUp, GetRouteLevel, GetPopulation. The TeleAtlas proxy code calls
// GetRouteLevel "RouteLevel".
//
// A country object is CountrySettingsFDTA<its FI class>, named Settings + country word + FDTA;
// DefaultRegionalSettingsFDTA answers for countries nobody registered. Unexpected types, texts
// and classes are reported through the assertion handler and answer the values of the tables.
#pragma once

#include <cstdint>

#include "Import/RegionalSettings/RegionalSettingsFI/CountrySettingsFI.h"

class RegionalSettingsFDTA {
public:
    RegionalSettingsFDTA() = default;
    RegionalSettingsFDTA(const RegionalSettingsFDTA&) = delete;
    RegionalSettingsFDTA& operator=(const RegionalSettingsFDTA&) = delete;
    virtual ~RegionalSettingsFDTA();

    virtual bool AreBuiltUpAreasCities() const;   // base false
    virtual bool HasStreetIndexOnOrder8() const;  // base true
    virtual bool HasStreetIndexOnBuiltUp() const; // base false
    // Road level of a route number of the type (text: the number as stored); base: the type.
    virtual uint32_t GetRouteLevel(uint32_t type, const char* text) const;
    // Inhabitants of a population class 1 to 12 (the table of all countries but USA, Canada).
    virtual uint32_t GetPopulation(uint32_t populationClass) const;
};

class DefaultRegionalSettingsFDTA : public RegionalSettingsFI, public RegionalSettingsFDTA {};

// The TeleAtlas rules of one country (CountrySettingsFDTA.cpp).
bool NorthAmericanIndexFDTA(RegionalCountry country);
uint32_t RouteLevelFDTA(RegionalCountry country, uint32_t type, const char* text);
uint32_t PopulationFDTA(RegionalCountry country, uint32_t populationClass);

template <class FI> class CountrySettingsFDTA : public FI, public RegionalSettingsFDTA {
public:
    bool AreBuiltUpAreasCities() const override { return NorthAmericanIndexFDTA(FI::kCountry); }
    bool HasStreetIndexOnOrder8() const override { return !NorthAmericanIndexFDTA(FI::kCountry); }
    bool HasStreetIndexOnBuiltUp() const override { return NorthAmericanIndexFDTA(FI::kCountry); }
    uint32_t GetRouteLevel(uint32_t type, const char* text) const override
    {
        return RouteLevelFDTA(FI::kCountry, type, text);
    }
    uint32_t GetPopulation(uint32_t populationClass) const override
    {
        return PopulationFDTA(FI::kCountry, populationClass);
    }
};

using SettingsAustraliaFDTA = CountrySettingsFDTA<SettingsAustraliaFI>;
using SettingsAustriaFDTA = CountrySettingsFDTA<SettingsAustriaFI>;
using SettingsBelgiumFDTA = CountrySettingsFDTA<SettingsBelgiumFI>;
using SettingsBulgariaFDTA = CountrySettingsFDTA<SettingsBulgariaFI>;
using SettingsCanadaFDTA = CountrySettingsFDTA<SettingsCanadaFI>;
using SettingsChinaFDTA = CountrySettingsFDTA<SettingsChinaFI>;
using SettingsCroatiaFDTA = CountrySettingsFDTA<SettingsCroatiaFI>;
using SettingsCzechRepublicFDTA = CountrySettingsFDTA<SettingsCzechRepublicFI>;
using SettingsDenmarkFDTA = CountrySettingsFDTA<SettingsDenmarkFI>;
using SettingsEstoniaFDTA = CountrySettingsFDTA<SettingsEstoniaFI>;
using SettingsFinlandFDTA = CountrySettingsFDTA<SettingsFinlandFI>;
using SettingsFranceFDTA = CountrySettingsFDTA<SettingsFranceFI>;
using SettingsGermanyFDTA = CountrySettingsFDTA<SettingsGermanyFI>;
using SettingsGreatBritainFDTA = CountrySettingsFDTA<SettingsGreatBritainFI>;
using SettingsGreeceFDTA = CountrySettingsFDTA<SettingsGreeceFI>;
using SettingsHungariaFDTA = CountrySettingsFDTA<SettingsHungariaFI>;
using SettingsIrelandFDTA = CountrySettingsFDTA<SettingsIrelandFI>;
using SettingsItalyFDTA = CountrySettingsFDTA<SettingsItalyFI>;
using SettingsLatviaFDTA = CountrySettingsFDTA<SettingsLatviaFI>;
using SettingsLithuaniaFDTA = CountrySettingsFDTA<SettingsLithuaniaFI>;
using SettingsNetherlandsFDTA = CountrySettingsFDTA<SettingsNetherlandsFI>;
using SettingsNorwayFDTA = CountrySettingsFDTA<SettingsNorwayFI>;
using SettingsPolandFDTA = CountrySettingsFDTA<SettingsPolandFI>;
using SettingsPortugalFDTA = CountrySettingsFDTA<SettingsPortugalFI>;
using SettingsPuertoRicoFDTA = CountrySettingsFDTA<SettingsPuertoRicoFI>;
using SettingsRumaniaFDTA = CountrySettingsFDTA<SettingsRumaniaFI>;
using SettingsSlovakRepublicFDTA = CountrySettingsFDTA<SettingsSlovakRepublicFI>;
using SettingsSloveniaFDTA = CountrySettingsFDTA<SettingsSloveniaFI>;
using SettingsSpainFDTA = CountrySettingsFDTA<SettingsSpainFI>;
using SettingsSwedenFDTA = CountrySettingsFDTA<SettingsSwedenFI>;
using SettingsSwitzerlandFDTA = CountrySettingsFDTA<SettingsSwitzerlandFI>;
using SettingsTurkeyFDTA = CountrySettingsFDTA<SettingsTurkeyFI>;
using SettingsUSAFDTA = CountrySettingsFDTA<SettingsUSA_FI>;
using SettingsVirginIslandsFDTA = CountrySettingsFDTA<SettingsVirginIslandsFI>;
