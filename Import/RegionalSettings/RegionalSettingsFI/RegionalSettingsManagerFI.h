// The regional settings managers: one settings object per country, found by its numeric country
// code (m_id of DbCountryCode) or its ISO 3166 alpha-3 code; element 0 is the default object,
// which answers for every country nobody registered.
//
// Each data flavour has its manager (RegionalSettingsManagerFDTA, RegionalSettingsManagerFDNT),
// a process-wide object built on first use; its objects carry the format-independent part and
// the flavour part of a country. RegionalSettingsManagerFI::Instance hands out the manager of
// the cluster database's supplier (1: TeleAtlas, anything else: Navteq). The supplier is read
// from the DbClusterConfig record when an import starts (ReadSupplier, called by the driver),
// or on the first Instance call after ForgetSupplier, so imports of both flavours can run in
// one process.
//
//     const RegionalSettingsFI& de = RegionalSettingsManagerFI::Instance().GetSettings("DEU");
//     if (de.IsMajorRouteNumber("A9")) ...
#pragma once

#include <cstdint>

#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsFI.h"
#include "VyCommon/VyContainer/VyArray.h"
#include "VyCommon/VyContainer/VyMap.h"

// Settings parts in registration order with their two lookups (numeric code, ISO-3 code); the
// first part added is the default part, which is in neither map. Owns nothing.
template <class Part> class RegionalSettingsTable {
public:
    void AddDefault(Part* part) { m_parts.Add(part); }
    void Register(Part* part, unsigned long countryCode, const char* iso3)
    {
        m_parts.Add(part);
        m_byCode.SetAt(countryCode, part);
        m_byIso3.SetAt(iso3, part);
    }
    const Part& Get(unsigned long countryCode) const
    {
        Part* part = nullptr;
        return m_byCode.Lookup(countryCode, part) ? *part : *m_parts[0];
    }
    const Part& Get(const char* iso3) const
    {
        Part* part = nullptr;
        return iso3 != nullptr && m_byIso3.Lookup(iso3, part) ? *part : *m_parts[0];
    }

    int Count() const { return m_parts.GetSize(); }
    Part* At(int index) const { return m_parts[index]; }

private:
    VyArray<Part*, Part*> m_parts; // not owning; element 0 is the default object's part
    VyMap<unsigned long, unsigned long, Part*, Part*> m_byCode{10};
    VyMap<const char*, const char*, Part*, Part*> m_byIso3{10};
};

class RegionalSettingsManagerFI {
public:
    RegionalSettingsManagerFI(const RegionalSettingsManagerFI&) = delete;
    RegionalSettingsManagerFI& operator=(const RegionalSettingsManagerFI&) = delete;
    // Deletes every settings object.
    virtual ~RegionalSettingsManagerFI();

    // The manager of the run's supplier.
    static RegionalSettingsManagerFI& Instance();
    // Reads the supplier of the open cluster database: exactly one DbClusterConfig record must
    // exist and its supplier must not be 255 (both reported through the assertion handler; the
    // value read, 255 without a record, is used all the same).
    static void ReadSupplier();
    // The next Instance call reads the supplier again.
    static void ForgetSupplier();
    // The supplier Instance goes by (255 before it was read).
    static int32_t GetSupplier();

    // The registered object, or the default object.
    const RegionalSettingsFI& GetSettings(unsigned long countryCode) const;
    const RegionalSettingsFI& GetSettings(const char* iso3) const;

    // The on-board language code of an internal language code; names in Cyrillic script take
    // the language of the country. Codes of 42 and above are reported and give 0.
    static uint8_t GetOnBLanguageCode(uint8_t internalCode, uint8_t countryCode);

    // Every object in registration order; element 0 is the default object.
    int GetSettingsCount() const { return m_settings.Count(); }
    const RegionalSettingsFI& GetSettingsAt(int index) const { return *m_settings.At(index); }

protected:
    RegionalSettingsManagerFI();
    // The default object goes into the array only; registered objects into both maps too.
    void AddDefault(RegionalSettingsFI* settings);
    void Register(RegionalSettingsFI* settings, unsigned long countryCode, const char* iso3);

private:
    RegionalSettingsTable<RegionalSettingsFI> m_settings; // owning
};
