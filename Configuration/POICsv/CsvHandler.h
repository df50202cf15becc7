#pragma once
// The POI file readers: StdCsvHandler (standard format: 14 columns, ';', header row) and
// NonStdCsvHandler (3 to 12 columns, ',', no header; type and country come with the file).
// Each validates a file (Validate, this folder) and imports it into the cluster database
// (Parse, defined with the POI import).
//
// Validation codes (top nibble = kind):
//   0                                    file valid
//   0x10000000                           a data row has the wrong number of fields
//   0x20000000 | column << 20 | line     a mandatory field is empty (line saturates at 0xFFFFF)
//   0x30000000                           the file cannot be opened
//   0x50000000                           non-standard file without a data row

#include <QString>
#include <cstdint>
#include <string>

#include "VyCommon/MrString.h"

enum PoiCsvCode : uint32_t {
    kPoiCsvValid = 0,
    kPoiCsvWrongFieldCount = 0x10000000u,
    kPoiCsvMissingField = 0x20000000u,
    kPoiCsvCannotOpen = 0x30000000u,
    kPoiCsvNoDataRow = 0x50000000u,
};

class CsvHandler {
public:
    static constexpr uint32_t kMaxLineField = 0xFFFFF;

    CsvHandler() = default;
    virtual ~CsvHandler() = default;
    virtual void Parse(MrString fileName) = 0;
    virtual uint32_t Validate(MrString fileName) = 0;

    // 0x20000000 | column << 20 | line, the line saturating at 0xFFFFF.
    static uint32_t MissingFieldCode(uint32_t column, uint32_t line);
    // The Latin-1 bytes of a text; characters above 255 become '?'.
    static std::string ToLatin1(const QString& text);
    static MrString ToLatin1String(const QString& text);
    // Decimal degrees in the "C" locale whatever the process locale: every ',' becomes '.';
    // leading text that is no number gives 0.0.
    static double ToDegrees(const QString& text);
    // ToDegrees for a coordinate column: false when the text does not start with a number (the
    // row is refused then: 0.0 would put the POI on the zero meridian or the equator).
    static bool ReadDegrees(const QString& text, double& degrees);

    uint32_t m_poiType = 0;                   // low 16 bits used
    uint32_t m_countryCode = 49;              // low 8 bits used
    uint32_t m_numberOfLines = 0;             // lines read by the last standard validation
    MrString m_encoding = MrString("Latin1"); // encoding of the field texts
};

class StdCsvHandler : public virtual CsvHandler {
public:
    static constexpr int kColumns = 14;
    StdCsvHandler() = default;
    ~StdCsvHandler() override = default;
    uint32_t Validate(MrString fileName) override;
    void Parse(MrString fileName) override;                   // defined with the POI import
    static bool IsValidTelephoneNumber(const MrString& text); // defined with the POI import
};

class NonStdCsvHandler : public virtual CsvHandler {
public:
    static constexpr int kMinColumns = 3;
    static constexpr int kMaxColumns = 12;
    NonStdCsvHandler() = default;
    ~NonStdCsvHandler() override = default;
    uint32_t Validate(MrString fileName) override;
    void Parse(MrString fileName) override; // defined with the POI import
};
