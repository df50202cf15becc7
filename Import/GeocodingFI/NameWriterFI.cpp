/*
 * Turns GDF names into string records and assembles from them one road-name record per call. Name
 * lists pass through WriteName, whose cache returns the existing record when text, GDF language
 * code and country have been seen before. The languages noted there let the default-language name
 * be moved to the front without reading the record back. Finished road names are inserted at once
 * or, between KeepRoadNames and WriteKeptRoadNames, collected under object ids worked out in
 * advance and written in batches. Loading and updating a road name therefore look in the current
 * batch first and then in the database.
 */
#include "Import/GeocodingFI/NameWriterFI.h"

#include <cstring>
#include <utility>

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Import/GeocodingFI/RoadElemGeocodingInfoFI.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/VyContainer/VyMap.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kNameWriterFISource = "NameWriterFI";
constexpr uint32_t kNameWriterFIDataWarning = 0x10000080;
// Longest route-number text (with its blank and direction) the name records were laid out for.
constexpr size_t kRouteNumberBuffer = 100;
// Kept road names written at a time.
constexpr size_t kRoadNameBatch = 4096;

// Slots of gdf that a row does not fill are null, which the lookup has to skip. Five is the most
// codes a row can take without widening the array.
struct LanguageRow {
    uint8_t code;
    const char* gdf[5];
};
// Internal language codes of the GDF three-letter codes; the empty code is 0 as well.
const LanguageRow kLanguages[] = {
    {0, {"UND"}},
    {1, {"GER", "SGR", "LGR", "BGR", "LIE"}},
    {2, {"ENG", "IRE", "UKE"}},
    {3, {"FRE", "BFR", "LFR", "SFR"}},
    {4, {"SPA"}},
    {5, {"ITA", "SIT"}},
    {6, {"POR"}},
    {7, {"NOR"}},
    {8, {"FIN"}},
    {9, {"CZE", "CZX"}},
    {10, {"SWE"}},
    {11, {"DAN"}},
    {12, {"DUT", "FLM"}},
    {13, {"SLO", "SLX"}},
    {14, {"HUN", "HUX"}},
    {15, {"BAQ"}},
    {16, {"CAT"}},
    {17, {"GLG"}},
    {18, {"GRT", "GRX"}},
    {19, {"WEL"}},
    {20, {"CYT"}},
    {21, {"EST"}},
    {22, {"LAV"}},
    {23, {"LIT"}},
    {24, {"POL", "PLX"}},
    {25, {"RUM"}},
    {26, {"SCR", "SRX"}},
    {27, {"SLV"}},
    {28, {"BOS"}},
    {29, {"RUS", "RST", "RUX"}},
    {30, {"ALB"}},
    {31, {"MOL"}},
    {32, {"SCT", "SCX"}},
    {33, {"TUR"}},
    {34, {"ARA"}},
    {35, {"BUX", "BUT"}},
    {36, {"MAX", "MAT"}},
    {37, {"BET", "BEX"}},
    {38, {"UKT", "UKX"}},
    {39, {"MAY"}},
    {40, {"CHI"}},
    {41, {"JPN"}},
};

std::string Latin1(const MrString& s)
{
    return s.ToLatin1();
}
} // namespace

// Hashes the text alone, so equal texts of different languages or countries collide and are told
// apart by the key's equality.
size_t NameWriterFI::KeyHash::operator()(const Key& k) const
{
    return VyHashString(k.text.c_str());
}

NameWriterFI::NameWriterFI() = default;
NameWriterFI::~NameWriterFI() = default;

// The comparison is exact and case-sensitive: "FLM" gives 12, while "flm" is reported as unknown
// and gives 255. A null or empty code gives 0 without a report.
uint8_t NameWriterFI::ConvertLanguageCode(const char* code)
{
    if (code == nullptr || *code == '\0')
        return 0;
    for (const LanguageRow& row : kLanguages)
        for (const char* gdf : row.gdf)
            if (gdf != nullptr && std::strcmp(gdf, code) == 0)
                return row.code;
    XLogger::Instance()->Log(kNameWriterFIDataWarning, "Unknown Language code: %s", code);
    AssertionFailed(kNameWriterFISource, 445);
    return kUnknownLanguage;
}

// Only the first character counts, so "NE" gives 0 like "N". Null, empty and lower-case texts give
// 4.
uint8_t NameWriterFI::CompassDirection(const char* direction)
{
    switch (direction != nullptr ? direction[0] : '\0') {
    case 'N':
        return 0;
    case 'E':
        return 1;
    case 'S':
        return 2;
    case 'W':
    case 'O':
        return 3;
    default:
        return kNoCompassDirection;
    }
}

dbReference<DbString> NameWriterFI::WriteName(GDFName& name, uint8_t countryId)
{
    ++m_nameCount;
    // Must come before the key is built, since the key takes the text and language that resolving
    // may fill in.
    name.Resolve();
    Key key{Latin1(name.Text()), Latin1(name.LanguageCode()), countryId};
    auto it = m_cache.find(key);
    if (it != m_cache.end())
        return dbReference<DbString>(it->second);
    DbString s;
    s.Set(key.text, ConvertLanguageCode(key.languageCode.c_str()), countryId);
    const dbReference<DbString> ref = insert(s);
    // The key is moved into the cache only now, after its text and language code have gone into
    // the record. The language is noted under the same object id for LanguageOf.
    m_cache.emplace(std::move(key), ref.getOid());
    m_languages.emplace(ref.getOid(), s.m_languageCode);
    return ref;
}

dbArray<dbReference<DbString>> NameWriterFI::WriteNames(VyArrayExtL<GDFName>& names, uint8_t countryId)
{
    dbArray<dbReference<DbString>> out;
    out.reserve(size_t(names.GetSize()));
    for (GDFName& name : names)
        out.push_back(WriteName(name, countryId));
    return out;
}

dbArray<dbReference<DbString>> NameWriterFI::WriteRouteNumberNames(VyArrayExtL<GDFName>& numbers,
                                                                   VyArrayExtL<GDFName>& directions, uint8_t countryId)
{
    if (numbers.GetSize() != directions.GetSize())
        AssertionFailed(kNameWriterFISource, 91);
    const int n = numbers.GetSize() < directions.GetSize() ? numbers.GetSize() : directions.GetSize();
    dbArray<dbReference<DbString>> out;
    for (int i = 0; i < n; ++i) {
        // Number "A7" with direction "N" becomes the single name "A7 N"; without a direction it
        // stays "A7".
        std::string text = numbers[i].GetText();
        const std::string direction = directions[i].GetText();
        if (!direction.empty())
            text += " " + direction;
        // The name records were laid out for shorter texts; a longer one is reported and kept whole.
        if (text.size() + 1 >= kRouteNumberBuffer)
            AssertionFailed(kNameWriterFISource, 95);
        GDFName combined(text.c_str(), numbers[i].GetLanguageCode());
        out.push_back(WriteName(combined, countryId));
    }
    return out;
}

void NameWriterFI::PutDefaultLanguageFirst(dbArray<dbReference<DbString>>& strings, const char* iso3)
{
    PutLanguageFirst(strings, RegionalSettingsManagerFI::Instance().GetSettings(iso3).GetDefaultLanguage());
}

void NameWriterFI::PutLanguageFirst(dbArray<dbReference<DbString>>& strings, uint8_t language)
{
    // Language 0 stands for no default language here, so the order is left as it is.
    if (language == 0 || strings.empty())
        return;
    for (size_t i = 0; i < strings.size(); ++i) {
        if (LanguageOf(strings[i]) == language) {
            // A swap, not a shift: languages 2, 3, 1 with 1 wanted become 1, 3, 2. Names after the
            // first match keep their places.
            if (i != 0)
                std::swap(strings[0], strings[i]);
            return;
        }
    }
}

// Strings written in this run are answered from memory and others are loaded. One that cannot be
// loaded counts as the unknown language, 255.
uint8_t NameWriterFI::LanguageOf(const dbReference<DbString>& ref)
{
    if (const uint8_t* known = m_languages.find(ref.getOid()))
        return *known;
    DbString s;
    return load(ref, s) ? s.m_languageCode : kUnknownLanguage;
}

// The returned reference stays valid when further countries are added, because an unordered_map
// does not move its elements on growth.
const NameWriterFI::CountryFacts& NameWriterFI::Country(const std::string& iso3)
{
    auto it = m_countries.find(iso3);
    if (it == m_countries.end()) {
        CountryFacts facts;
        facts.id = DbCountryCode::GetIdByISO3Code(iso3);
        facts.defaultLanguage = RegionalSettingsManagerFI::Instance().GetSettings(iso3.c_str()).GetDefaultLanguage();
        it = m_countries.emplace(iso3, facts).first;
    }
    return it->second;
}

dbReference<DbRoadName> NameWriterFI::WriteRoadName(RoadElemGeocodingInfoFI& info)
{
    const CountryFacts& country = Country(info.m_country.GetText());
    const uint8_t countryId = country.id;
    DbRoadName road;
    road.m_officialNames = WriteNames(info.m_officialNames, countryId);
    PutLanguageFirst(road.m_officialNames, country.defaultLanguage);
    road.m_additionalInfo = WriteNames(info.m_additionalInfoNames, countryId);
    PutLanguageFirst(road.m_additionalInfo, country.defaultLanguage);
    road.m_alternateNames = WriteNames(info.m_alternateNames, countryId);

    // The two lists are filled in one loop together with the types and compass directions, so
    // entry i of each of the record's route-number arrays describes the same route number.
    VyArray<GDFName> numbers, directions;
    for (RouteNumber& route : info.m_routeNumbers) {
        numbers.Add(route.m_number);
        directions.Add(route.m_direction);
        road.m_routeNumberTypes.push_back(uint8_t(route.m_type));
        road.m_routeNumberCompassDirections.push_back(CompassDirection(route.m_direction.GetText()));
    }
    road.m_routeNumberNames = WriteRouteNumberNames(numbers, directions, countryId);

    if (info.m_exitNumber.IsValid())
        road.m_exitNumber = WriteName(info.m_exitNumber, countryId);
    for (const dbReference<DbStreet>& street : info.m_streets)
        road.m_streets.push_back(street);
    for (const dbReference<DbSmallestUnit>& unit : info.m_namelessSmallestUnits)
        road.m_smallestUnits.push_back(unit);
    ProDatabase* db = DbRoadName::GetDatabase();
    // Without a writable database bound, the record takes the plain insert even while keeping is
    // on.
    if (!m_keepRoadNames || db == nullptr || db->isReadOnly())
        return insert(road);
    // The largest id is read once per batch, when the batch is still empty; later ids follow from
    // the position in it.
    if (m_keptRoadNames.empty())
        m_firstKeptRoadName = db->LargestId(DbRoadName::DbTable()) + 1;
    // Built before the record is appended, so the current size is its index: with a largest id of
    // 500, the first record gets 501 and the third 503. It also has to precede the batch write,
    // which resets the first id.
    const dbReference<DbRoadName> ref(m_firstKeptRoadName + oid_t(m_keptRoadNames.size()));
    m_keptRoadNames.push_back(std::move(road));
    if (m_keptRoadNames.size() >= kRoadNameBatch)
        WriteRoadNameBatch();
    return ref;
}

void NameWriterFI::KeepRoadNames()
{
    m_keepRoadNames = true;
    m_keptRoadNames.reserve(kRoadNameBatch);
}

void NameWriterFI::WriteKeptRoadNames()
{
    WriteRoadNameBatch();
    m_keepRoadNames = false;
    // Assigning a new vector gives up the reserved memory, which clear() would hold on to.
    m_keptRoadNames = std::vector<DbRoadName>();
}

void NameWriterFI::WriteRoadNameBatch()
{
    // Returns before the database is asked for, so ending with nothing kept does not throw.
    if (m_keptRoadNames.empty())
        return;
    ProDatabase* db = DbRoadName::GetDatabase();
    if (db == nullptr)
        throw dbException(dbException::NotOpened, "no database bound for DbRoadName");
    if (m_writeBehind != nullptr) {
        // The exchange hands over the whole batch and leaves an empty vector behind, which needs
        // its capacity reserved again.
        m_writeBehind->Insert(std::exchange(m_keptRoadNames, {}), m_firstKeptRoadName);
        m_keptRoadNames.reserve(kRoadNameBatch);
        m_firstKeptRoadName = 0;
        return;
    }
    db->InsertRecordsUnder(m_keptRoadNames, m_firstKeptRoadName, 0, m_keptRoadNames.size());
    // Clearing keeps the capacity for the next batch, and the first id is set anew when that batch
    // starts.
    m_keptRoadNames.clear();
    m_firstKeptRoadName = 0;
}

bool NameWriterFI::LoadRoadName(const dbReference<DbRoadName>& ref, DbRoadName& road) const
{
    // The lower bound is tested before the subtraction, so the difference is a usable index. With
    // first id 501 and three kept records, 501 to 503 are found here and 504 goes to the database.
    if (!m_keptRoadNames.empty() && ref.getOid() >= m_firstKeptRoadName &&
        ref.getOid() - m_firstKeptRoadName < m_keptRoadNames.size()) {
        // The caller gets a copy; changes reach the kept record only through UpdateRoadName.
        road = m_keptRoadNames[ref.getOid() - m_firstKeptRoadName];
        return true;
    }
    return load(ref, road);
}

void NameWriterFI::UpdateRoadName(const dbReference<DbRoadName>& ref, const DbRoadName& road)
{
    // This range test has to match the one in LoadRoadName, or a record read from the batch would
    // be written back to a row that is not yet inserted.
    if (!m_keptRoadNames.empty() && ref.getOid() >= m_firstKeptRoadName &&
        ref.getOid() - m_firstKeptRoadName < m_keptRoadNames.size()) {
        m_keptRoadNames[ref.getOid() - m_firstKeptRoadName] = road;
        return;
    }
    update(ref, road);
}
