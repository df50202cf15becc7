// NameWriterFI: turns the GDF names of the geocoding import (street, area, route-number, signpost
// and exit names) into DbString records of the cluster database, writing each distinct name once,
// and writes the road-name record (DbRoadName) of every routing edge.
//
//     NameWriterFI writer;
//     dbReference<DbString> s = writer.WriteName(name, countryId);
//     dbReference<DbRoadName> r = writer.WriteRoadName(info);   // one record per call
//
// One DbString stands for one text, internal language code and country id: a repeated request
// answers the record written first (the name's text is read first when the name refers to a
// DbName record). GDF language codes are the exact upper-case three-letter codes of the table in
// ConvertLanguageCode; an unknown one is logged ("Unknown Language code: %s"), reported through
// the assertion handler and stored as 255.
//
// While road names are kept (KeepRoadNames), WriteRoadName gives each new record the object id the
// database would give it (the table's next ones, in call order) and keeps it; the kept records go
// into the database in batches of many rows, the last when keeping ends (WriteKeptRoadNames).
// Meanwhile the signpost handlers read and change a road name through LoadRoadName and
// UpdateRoadName, which find the kept ones; nothing else may read or insert road names.
//
// The flavour classes (NameWriterFDTA, NameWriterFDNT) add nothing but their destructors.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DBHelper/GDFName.h"
#include "DatabaseInterface/ProDatabase/DbIdMap.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DbAccess/DbGeneral/RouteNumber.h"
#include "VyCommon/VyContainer/VyArray.h"

class DbRoadName;
class DbString;
class RoadElemGeocodingInfoFI;

class NameWriterFI {
public:
    // Internal code of a text that is no known GDF language code.
    static constexpr uint8_t kUnknownLanguage = 255;
    // Compass direction of a route number whose direction text names none.
    static constexpr uint8_t kNoCompassDirection = 4;

    NameWriterFI();
    NameWriterFI(const NameWriterFI&) = delete;
    NameWriterFI& operator=(const NameWriterFI&) = delete;
    virtual ~NameWriterFI();

    // The DbString of the name in the country, written when it is new; every call counts.
    dbReference<DbString> WriteName(GDFName& name, uint8_t countryId);
    // One WriteName per name, in order.
    dbArray<dbReference<DbString>> WriteNames(VyArrayExtL<GDFName>& names, uint8_t countryId);
    // Route number i with its direction i: the number's text, followed by one blank and the
    // direction's text when that is not empty, in the number's language. Lists of different
    // lengths are reported and written as far as both go.
    dbArray<dbReference<DbString>> WriteRouteNumberNames(VyArrayExtL<GDFName>& numbers,
                                                         VyArrayExtL<GDFName>& directions, uint8_t countryId);
    // Moves the first string in the default language of the country (ISO alpha-3) to the front
    // by swapping it with the first; nothing when the country has no default language.
    void PutDefaultLanguageFirst(dbArray<dbReference<DbString>>& strings, const char* iso3);
    // Inserts the road name of the info: official and additional-info names (default language
    // first), alternate names, route numbers with their types and compass directions, the exit
    // number, the streets and nameless smallest units. Signposts start empty.
    dbReference<DbRoadName> WriteRoadName(RoadElemGeocodingInfoFI& info);
    // From now on road names are kept and written in batches (see above).
    void KeepRoadNames();
    // Writes the kept road names and stops keeping them.
    void WriteKeptRoadNames();
    // The batches of kept road names go to behind (null: written in place); it must outlive
    // the keeping.
    void SetWriteBehind(ProDatabase::WriteBehind* behind) { m_writeBehind = behind; }
    // A road name as it stands, kept or in the database; false when there is none.
    bool LoadRoadName(const dbReference<DbRoadName>& ref, DbRoadName& road) const;
    // Writes a changed road name back, into the kept record when it is kept.
    void UpdateRoadName(const dbReference<DbRoadName>& ref, const DbRoadName& road);

    // Internal language code of a GDF language code.
    static uint8_t ConvertLanguageCode(const char* code);
    // Compass direction by the first letter of a direction text: N 0, E 1, S 2, W and O 3, else 4.
    static uint8_t CompassDirection(const char* direction);

    // Write requests so far, repeated names included.
    uint32_t GetNameCount() const { return m_nameCount; }
    // Distinct names written.
    size_t GetStringCount() const { return m_cache.size(); }

private:
    struct Key {
        std::string text;
        std::string languageCode;
        uint8_t country;
        bool operator==(const Key& o) const
        {
            return country == o.country && text == o.text && languageCode == o.languageCode;
        }
    };
    // The string hash of the common library over the text (h = h * 33 + c, c signed).
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };

    // What a road name needs of a country (ISO alpha-3): its internal id and its default
    // language, looked up once a country.
    struct CountryFacts {
        uint8_t id = 0;
        uint8_t defaultLanguage = 0;
    };
    const CountryFacts& Country(const std::string& iso3);
    // The internal country id of an ISO alpha-3 code.
    uint8_t CountryId(const std::string& iso3) { return Country(iso3).id; }
    // PutDefaultLanguageFirst with the language known.
    void PutLanguageFirst(dbArray<dbReference<DbString>>& strings, uint8_t language);
    // The language code of a string: known for those written here, else read.
    uint8_t LanguageOf(const dbReference<DbString>& s);

    // Inserts the kept road names.
    void WriteRoadNameBatch();

    std::unordered_map<Key, oid_t, KeyHash> m_cache;
    // The kept road names with the first one's object id (0: none kept yet).
    bool m_keepRoadNames = false;
    oid_t m_firstKeptRoadName = 0;
    std::vector<DbRoadName> m_keptRoadNames;
    ProDatabase::WriteBehind* m_writeBehind = nullptr;
    uint32_t m_nameCount = 0;
    IdMap<uint8_t> m_languages; // of the strings written here
    std::unordered_map<std::string, CountryFacts> m_countries;
};
