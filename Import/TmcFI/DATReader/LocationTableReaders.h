// The readers of the RDS-TMC location-table exchange files: one folder of ".DAT" files per
// location table, in the line format of DATReader (VyCommon/DATReader.h).
//
// | file                   | reader                 | columns used                             | columns |
// |------------------------|------------------------|------------------------------------------|---------|
// | "LOCATIONDATASETS.DAT" | VersionReader          | CID TABCD VERSION                        | 5 (rows: exactly 5) |
// | "POINTS.DAT"           | LocationPointsReader   | CID TABCD LCD SEG_LCD ROA_LCD N1ID N2ID  | 26      |
// |                        |                        | XCOORD YCOORD CLASS TCD STCD             |         |
// | "ROADS.DAT"            | LinearReferenceReader  | CID TABCD LCD N1ID N2ID ROADNUMBER RNID  | 12      |
// | "SEGMENTS.DAT"         |   (one object, both)   | CLASS TCD STCD                           | 11      |
// | "POFFSETS.DAT"         | OffsetLocationIdReader | CID TABCD LCD NEG_OFF_LCD POS_OFF_LCD    | 5       |
// | "NAMES.DAT"            | NameIdReader           | CID NID NAME                             | 4       |
//
// Columns are found by their exact name in the first line, in any order; other columns are
// ignored. Whole numbers read like atol, table number, type and subtype keep their low 8 bits;
// the class is the first character after quote removal (0 when empty).
//
// Rules of these readers beyond the line format:
//  - The owner sets folder and fixed file name. Open takes the file as written; when the folder
//    has no such file it takes the one file whose name differs only in letter case (tables come
//    from case-blind systems). Two such files are an error naming both; nothing is opened.
//  - A row needs at least the minimum number of fields and a field at every used column's
//    position; "LOCATIONDATASETS.DAT" rows need exactly 5. A shorter row is refused (ReadLine
//    answers false, the caller stops reading the file).
//  - The country code of a row is the m_countryCodeTMC of the DbCountryCode record whose
//    m_countryIdTMC is the row's CID (999 without a record gives 1). A CID without a record is
//    reported and gives country code 0.
//  - POINTS.DAT coordinates: a value beyond +-100 is in 1/100000 degree, others are degrees.
//
// Calling order: SetDirectory, SetFileName, Open, ReadHeader, ReadLine until false, Close.
//
//     OffsetLocationIdReader r;
//     r.SetDirectory(folder); r.SetFileName("POFFSETS.DAT");
//     OffsetLocationIdReader::LocationEntry e;
//     if (r.Open() && r.ReadHeader()) while (r.ReadLine(e)) use(e);
//     r.Close();
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "VyCommon/DATReader.h"

// What the readers of the location-table files share: the case-blind open, the column lookup,
// the row checks and the country of a CID.
class LocationTableReader : public DATReader {
public:
    // Opens folder + file name, or the one file of the folder whose name differs only in letter
    // case. False with an error line otherwise (DATReader::Open's, or one naming both files
    // when two names differ only in case).
    bool Open();
    // Line of the file the last row came from (the header is line 1; a line longer than 255
    // characters counts as two).
    int GetLineNumber() const { return m_lineNumber; }
    // Rows refused since the file was opened (too few fields), and the first of them ("line N of
    // FILE"); the reading went on after each.
    int RefusedRows() const { return m_refusedRows; }
    const std::string& FirstRefused() const { return m_firstRefused; }

    // The names of the files in the folder that equal name when letter case is ignored, in name
    // order (the folder in the form the owner sets, with either kind of separator).
    static std::vector<std::string> FilesNamedCaseBlind(const std::string& folder, const std::string& name);

protected:
    struct Column {
        const char* name;
        uint8_t* position;
    };
    enum class CountMessage { ColumnCounter, MemberColumnCounter };

    LocationTableReader(const char* source, uint8_t minimumColumns, CountMessage message);

    // The header: the column names, then the position of every used column. False when the
    // first line fails or a column is missing ("Error: not all tables of File %s are
    // initialized", with an assertion at assertLine unless it is 0).
    bool FindColumns(const std::vector<Column>& columns, int assertLine, bool reportMissing = true);
    // The next row, checked against the minimum (or, exact, against exactly the minimum) and the
    // used columns' positions. A short row is logged, reported at assertLine (unless 0), counted
    // and passed over; false at the end of the data.
    bool ReadRow(bool exact, int assertLine);
    // The field at a column's position (the row was checked to hold it).
    const std::string& Field(uint8_t position) const { return m_fields[position]; }
    std::string Text(uint8_t position) const { return Unquote(Field(position)); }
    long Whole(uint8_t position) const { return ToWhole(Unquote(Field(position))); }
    uint8_t Byte(uint8_t position) const { return static_cast<uint8_t>(Whole(position)); }
    uint32_t Unsigned(uint8_t position) const { return static_cast<uint32_t>(Whole(position)); }
    char Class(uint8_t position) const
    {
        const std::string t = Text(position);
        return t.empty() ? '\0' : t[0];
    }
    // TMC country code of the row's CID; an unknown CID is reported at assertLine and gives 0.
    uint8_t CountryCodeOf(uint8_t cidPosition, int assertLine);

private:
    const char* m_source;
    CountMessage m_countMessage;
    std::vector<uint8_t> m_used; // positions of the columns FindColumns looked up
    std::vector<std::string> m_fields;
    int m_lineNumber = 0;
    int m_refusedRows = 0;
    std::string m_firstRefused;
    std::map<long, int> m_countryOfCid; // CID -> country code, -1 unknown; valid while open
};

class VersionReader : public LocationTableReader {
public:
    class LocationDataSetEntry {
    public:
        LocationDataSetEntry() = default;
        LocationDataSetEntry(const LocationDataSetEntry&) = default;
        LocationDataSetEntry& operator=(const LocationDataSetEntry&) = default;
        virtual ~LocationDataSetEntry() = default;

        uint8_t m_countryCode = 0;
        uint8_t m_locationTableNumber = 0; // TABCD
        std::string m_version;             // VERSION
    };

    VersionReader();
    bool ReadHeader();
    bool ReadLine(LocationDataSetEntry& entry);

private:
    uint8_t m_cid = kColumnNotFound, m_tabcd = kColumnNotFound, m_version = kColumnNotFound;
};

class LocationPointsReader : public LocationTableReader {
public:
    class LocationPointEntry {
    public:
        LocationPointEntry() = default;
        LocationPointEntry(const LocationPointEntry&) = default;
        LocationPointEntry& operator=(const LocationPointEntry&) = default;
        virtual ~LocationPointEntry() = default;

        uint8_t m_countryCode = 0;
        uint8_t m_locationTableNumber = 0;
        uint32_t m_locationCode = 0;        // LCD
        uint32_t m_segmentLocationCode = 0; // SEG_LCD
        uint32_t m_roadLocationCode = 0;    // ROA_LCD
        uint32_t m_firstNameId = 0;         // N1ID
        uint32_t m_secondNameId = 0;        // N2ID
        char m_class = 0;                   // first character of CLASS
        uint8_t m_type = 0;                 // TCD
        uint8_t m_subtype = 0;              // STCD
        double m_latitude = 0.0;            // from YCOORD, degrees
        double m_longitude = 0.0;           // from XCOORD, degrees
    };

    LocationPointsReader();
    bool ReadHeader();
    bool ReadLine(LocationPointEntry& entry);
    // A coordinate of the file in degrees: beyond +-100 it is in 1/100000 degree.
    static double Degrees(double value);

private:
    uint8_t m_cid = kColumnNotFound, m_tabcd = kColumnNotFound, m_lcd = kColumnNotFound, m_segLcd = kColumnNotFound,
            m_roaLcd = kColumnNotFound, m_n1id = kColumnNotFound, m_n2id = kColumnNotFound, m_xcoord = kColumnNotFound,
            m_ycoord = kColumnNotFound, m_class = kColumnNotFound, m_tcd = kColumnNotFound, m_stcd = kColumnNotFound;
};

class LinearReferenceReader : public LocationTableReader {
public:
    class LinearReferenceEntry {
    public:
        LinearReferenceEntry() = default;
        LinearReferenceEntry(const LinearReferenceEntry&) = default;
        LinearReferenceEntry& operator=(const LinearReferenceEntry&) = default;
        virtual ~LinearReferenceEntry() = default;

        uint32_t m_locationCode = 0; // LCD
        uint32_t m_firstNameId = 0;  // N1ID
        uint32_t m_secondNameId = 0; // N2ID
        uint8_t m_countryCode = 0;
        uint8_t m_locationTableNumber = 0;
        std::string m_roadNumber;  // ROADNUMBER
        uint32_t m_roadNameId = 0; // RNID
        char m_class = 0;
        uint8_t m_type = 0;    // TCD
        uint8_t m_subtype = 0; // STCD
    };

    // The minimum number of columns starts at 0: the owner sets it before each file (12 for
    // "ROADS.DAT", 11 for "SEGMENTS.DAT").
    LinearReferenceReader();
    bool ReadHeader();
    bool ReadLine(LinearReferenceEntry& entry);

private:
    uint8_t m_cid = kColumnNotFound, m_tabcd = kColumnNotFound, m_lcd = kColumnNotFound, m_n1id = kColumnNotFound,
            m_n2id = kColumnNotFound, m_roadNumber = kColumnNotFound, m_rnid = kColumnNotFound,
            m_class = kColumnNotFound, m_tcd = kColumnNotFound, m_stcd = kColumnNotFound;
};

class OffsetLocationIdReader : public LocationTableReader {
public:
    class LocationEntry {
    public:
        LocationEntry() = default;
        LocationEntry(const LocationEntry&) = default;
        LocationEntry& operator=(const LocationEntry&) = default;
        virtual ~LocationEntry() = default;

        uint8_t m_countryCode = 0;
        uint8_t m_locationTableNumber = 0;
        uint32_t m_locationCode = 0;               // LCD
        uint32_t m_negativeOffsetLocationCode = 0; // NEG_OFF_LCD
        uint32_t m_positiveOffsetLocationCode = 0; // POS_OFF_LCD
    };

    OffsetLocationIdReader();
    bool ReadHeader();
    bool ReadLine(LocationEntry& entry);

private:
    uint8_t m_cid = kColumnNotFound, m_tabcd = kColumnNotFound, m_lcd = kColumnNotFound, m_negOffLcd = kColumnNotFound,
            m_posOffLcd = kColumnNotFound;
};

class NameIdReader : public LocationTableReader {
public:
    class NamePair {
    public:
        NamePair() = default;
        NamePair(const NamePair&) = default;
        NamePair& operator=(const NamePair&) = default;
        virtual ~NamePair() = default;

        uint8_t m_cid = 0;     // the raw CID, not looked up
        uint32_t m_nameId = 0; // NID
        std::string m_name;    // NAME
    };

    NameIdReader();
    ~NameIdReader() override;
    bool ReadHeader();
    bool ReadLine(NamePair& entry);
    // Open, header, every row into the name map (a later row of the same id replaces the
    // name), close.
    bool ReadFile();
    void ClearNames();
    // The name of an id, null when the map lacks it.
    const std::string* FindName(uint32_t nameId) const;
    size_t GetNameCount() const { return m_names.size(); }

    static constexpr size_t kNameBuckets = 15600;

private:
    uint8_t m_cid = kColumnNotFound, m_nid = kColumnNotFound, m_name = kColumnNotFound;
    std::unordered_map<uint32_t, std::string> m_names;
};
