// The country record of the geocoding block (layout in OnBGeocodingRecords.h): codes, flags,
// language and rectangle of the country, its administrative-cluster index, the sections of its
// name indexes, its TMC table, its state indexes, three word lists of its regional settings and
// its names. Every field is read back before Export answers true.
//
//     WorldCountryExporter record(countryArea, flags, context);
//     record.SetIndex(height, root);
//     std::vector<uint8_t> bytes;
//     if (!record.Export(tmcTable, rect, bytes, reason)) ...
//
// The world record (GeocodingExporter::AssembleWorld) lists the country records.
#ifndef QVF_WORLDCOUNTRYEXPORTER_H
#define QVF_WORLDCOUNTRYEXPORTER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "Export/Common/QVFSection.h"
#include "Export/ExportGeocoding/AdministrativeExporter.h"

class WorldCountryExporter : public AdministrativeExporter {
public:
    WorldCountryExporter(const dbReference<DbAdministrative>& country, GeoExportFlags& flags,
                         const GeoCountryContext& context, const DbCountryCode& code)
        : AdministrativeExporter(country, flags, context), m_code(code)
    {
    }

    void SetIndex(uint32_t height, uint32_t root)
    {
        m_height = height;
        m_root = root;
    }
    void SetCityIndex(const QVFSection& s) { m_cityIndex = s; }
    void SetZipIndex(const QVFSection& s) { m_zipIndex = s; }
    // A state's city-name index under its postal abbreviation (countries with states).
    void AddStateIndex(const std::string& abbreviation, const QVFSection& s) { m_states[abbreviation] = s; }

    // rect: x-min, y-min, x-max, y-max. The TMC table must be 2 + 13 n bytes.
    bool Export(const std::vector<uint8_t>& tmcTable, const int32_t rect[4], std::vector<uint8_t>& out,
                std::string& reason);

private:
    const DbCountryCode& m_code;
    uint32_t m_height = uint32_t(-1);
    uint32_t m_root = 0;
    QVFSection m_cityIndex, m_zipIndex, m_further;
    std::map<std::string, QVFSection> m_states;
};

#endif
