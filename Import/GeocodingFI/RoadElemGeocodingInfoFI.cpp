/*
 * Collects the address data of one road element and decides whether two road elements may count as
 * the same address. Read takes names, route numbers, country and optionally the smallest-unit
 * paths from the record under the proxy's cursor, then shortens the junction words and drops
 * official names that merely repeat the additional information. That order matters, because the
 * repetition test compares the shortened texts. IsSameGeocoding builds two such infos without
 * paths and looks at the order-8 areas only when names, route numbers and country agree, while
 * IsEqual compares finished infos including their paths.
 */
#include "Import/GeocodingFI/RoadElemGeocodingInfoFI.h"

#include <string>
#include <string_view>

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DbAccess/DbGeneral/GdfReadCache.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/StopWatch.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kRoadElemGeocodingInfoFISource = "RoadElemGeocodingInfoFI";
constexpr uint32_t kTiming = 0x10000004;
constexpr uint32_t kSlowMs = 1000;

struct JunctionWord {
    const char* word; // upper case
    const char* abbreviation;
};
// The entries are applied from top to bottom, each on the result of the one before:
// "Anschlussstelle. Nord" becomes "AS. Nord" by the first entry and "AS Nord" by the second. A new
// word has to be in upper case and begin with an A, otherwise it is never matched or the early
// test in AbbreviateJunctionWords skips it.
const JunctionWord kJunctionWords[] = {
    {"ANSCHLUSSSTELLE", "AS"},
    {"AS.", "AS"},
    {"AUTOBAHNDREIECK", "AD"},
    {"AUTOBAHNKREUZ", "AK"},
};

// c equals the upper-case pattern character p, ignoring the case of a letter.
bool SameIgnoringCase(char c, char p)
{
    // The range test on p keeps punctuation from being shifted like a letter: without it the '.'
    // of "AS." (46) would also match 'N' (78).
    return c == p || (p >= 'A' && p <= 'Z' && c == char(p + ('a' - 'A')));
}

// Replaces every occurrence of word, left to right, without rescanning the replacement.
void ReplaceAll(std::string& text, std::string_view word, std::string_view abbreviation)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // A word longer than the rest of the text cannot match, and the comparison loop then does
        // not run. The word must not be empty, because i would not advance after a match.
        bool match = i + word.size() <= text.size();
        for (size_t k = 0; match && k < word.size(); ++k)
            match = SameIgnoringCase(text[i + k], word[k]);
        // The abbreviation goes in as it stands in the table, whatever the case of the text it
        // replaces; the other characters are copied unchanged.
        if (match) {
            out += abbreviation;
            i += word.size();
        } else
            out += text[i++];
    }
    text.swap(out);
}

// Copies at most kMaxNames names, with the warning when there were more.
void CopyNames(VyArrayExtL<GDFName>& from, VyArray<GDFName>& to, const char* kind, int64_t lineId)
{
    const int n = from.GetSize();
    // With 20 names the first 16 are kept and the warning gives 20 and 16; with exactly 16 nothing
    // is logged.
    const int kept = n > RoadElemGeocodingInfoFI::kMaxNames ? RoadElemGeocodingInfoFI::kMaxNames : n;
    if (n > kept)
        XLogger::Instance()->Log(XLOG_NAME_WARNING, "Warning: LF %llu has %u %s names. Truncated to %u!",
                                 static_cast<unsigned long long>(lineId), unsigned(n), kind, unsigned(kept));
    for (int i = 0; i < kept; ++i)
        to.Add(from[i]);
}

bool SameText(const MrString& a, const MrString& b)
{
    return a.Compare(b) == 0;
}
} // namespace

RoadElemGeocodingInfoFI::RoadElemGeocodingInfoFI(LineProxyFI& line, bool skipPaths)
{
    Read(line, skipPaths);
}

void RoadElemGeocodingInfoFI::Read(LineProxyFI& line, bool skipPaths)
{
    StopWatch watch;
    const DbLineFeature* record = line.m_cursor.get();
    // Without a record the info stays as it was before the call, and nothing is read through the
    // proxy.
    if (record == nullptr) {
        AssertionFailed(kRoadElemGeocodingInfoFISource, 70);
        return;
    }
    // Taken before the names are decoded, since decoding may move the cursor and the record
    // pointer must not be relied on afterwards.
    const int64_t lineId = record->m_combinedLineFeatureId;
    CopyNames(line.GetOfficialNames(), m_officialNames, "official", lineId);
    CopyNames(line.GetAlternateNames(), m_alternateNames, "alternate", lineId);
    VyArrayExtL<RouteNumber>& routes = line.GetRouteNumbers();
    if (routes.GetSize() > kMaxNames)
        AssertionFailed(kRoadElemGeocodingInfoFISource, 92);
    for (const RouteNumber& r : routes)
        m_routeNumbers.Add(r);
    // The proxy may have moved its cursor while decoding: read the record's fields again.
    record = line.m_cursor.get();
    // If the record cannot be had again, the info keeps its names and route numbers but has no
    // additional-info names and an empty country.
    if (record != nullptr) {
        for (const dbReference<DbName>& ref : record->m_generalAttributes.m_additionalInfo)
            m_additionalInfoNames.Add(GDFName(ref));
        m_country = GDFName(record->m_isoCountryCode.c_str(), "");
    }
    if (!skipPaths)
        line.GetSmallestUnitPaths(m_smallestUnitPaths, m_northAmerican);

    // All three name kinds are shortened before they are compared below, so that "Autobahnkreuz
    // Nord" as official name and "AK Nord" as additional information are recognised as the same
    // text.
    GdfReadCache* cache = line.GetReadCache();
    for (GDFName& name : m_officialNames)
        AbbreviateJunctionWords(name, cache);
    for (GDFName& name : m_alternateNames)
        AbbreviateJunctionWords(name, cache);
    for (GDFName& name : m_additionalInfoNames)
        AbbreviateJunctionWords(name, cache);

    // An official name that only repeats the additional information is no street name.
    for (int i = m_officialNames.GetSize() - 1; i >= 0; --i) {
        const GDFName& official = m_officialNames[i];
        bool repeated = false;
        for (const GDFName& info : m_additionalInfoNames)
            repeated = repeated || (SameText(info.LanguageCode(), official.LanguageCode()) &&
                                    SameText(info.Text(), official.Text()));
        if (repeated) {
            // One repetition empties the whole list, not just the entry found. The reference
            // official points into that list, so the loop has to end here.
            m_officialNames.RemoveAll();
            break;
        }
    }

    const uint32_t elapsed = watch.Elapsed();
    if (elapsed > kSlowMs)
        XLogger::Instance()->Log(kTiming, "RoadElemGeocodingInfo took %u ms", elapsed);
}

RoadElemGeocodingInfoFI::~RoadElemGeocodingInfoFI() = default;

void RoadElemGeocodingInfoFI::AbbreviateJunctionWords(GDFName& name)
{
    AbbreviateJunctionWords(name, nullptr);
}

void RoadElemGeocodingInfoFI::AbbreviateJunctionWords(GDFName& name, GdfReadCache* cache)
{
    // Names hold 8-bit (Latin-1) texts; a name by reference takes those of its record, as
    // GDFName::Resolve reads them (up to a NUL), when the record can be read.
    std::string text, language;
    const DbName* record = nullptr;
    // Only a name by reference that is not loaded yet goes through the cache; if the cache yields
    // no record, the name resolves itself in the else branch.
    if (cache != nullptr && name.IsByReference() && !name.IsLoaded())
        record = cache->Name(name.GetNameRef());
    if (record != nullptr) {
        text = record->m_text.c_str();
        language = record->m_languageCode.c_str();
    } else {
        text = name.Resolve().Text().ToLatin1();
        language = name.LanguageCode().ToLatin1();
    }
    // Every junction word begins with an A.
    if (text.find_first_of("Aa") != std::string::npos)
        for (const JunctionWord& w : kJunctionWords)
            ReplaceAll(text, w.word, w.abbreviation);
    name = GDFName(text.c_str(), language.c_str(), name.GetExtraValue());
}

bool RoadElemGeocodingInfoFI::SameNames(const VyArray<GDFName>& a, const VyArray<GDFName>& b)
{
    if (a.GetSize() != b.GetSize())
        return false;
    // The order counts: the lists {A, B} and {B, A} are different.
    for (int i = 0; i < a.GetSize(); ++i)
        if (!a[i].IsEqual(b[i]))
            return false;
    return true;
}

bool RoadElemGeocodingInfoFI::SameRouteNumbers(const VyArray<RouteNumber>& a, const VyArray<RouteNumber>& b)
{
    if (a.GetSize() != b.GetSize())
        return false;
    for (int i = 0; i < a.GetSize(); ++i)
        if (!a[i].m_number.IsEqual(b[i].m_number))
            return false;
    return true;
}

bool RoadElemGeocodingInfoFI::SameNamesAndCountry(const RoadElemGeocodingInfoFI& other) const
{
    return SameNames(m_officialNames, other.m_officialNames) && SameNames(m_alternateNames, other.m_alternateNames) &&
           SameRouteNumbers(m_routeNumbers, other.m_routeNumbers) &&
           SameNames(m_additionalInfoNames, other.m_additionalInfoNames) && m_country.IsEqual(other.m_country);
}

bool RoadElemGeocodingInfoFI::IsEqual(const RoadElemGeocodingInfoFI& other) const
{
    if (!SameNamesAndCountry(other) || m_northAmerican != other.m_northAmerican ||
        m_smallestUnitPaths.GetSize() != other.m_smallestUnitPaths.GetSize())
        return false;
    // When neither info has a path the loops do not run and the infos are equal; a null path on
    // either side makes them unequal.
    for (const SmallestUnitPathFIPtr& mine : m_smallestUnitPaths)
        for (const SmallestUnitPathFIPtr& theirs : other.m_smallestUnitPaths)
            if (mine.IsNull() || theirs.IsNull() || !(*mine == *theirs))
                return false;
    return true;
}

bool RoadElemGeocodingInfoFI::IsSameGeocoding(LineProxyFI& a, LineProxyFI& b)
{
    // The paths are skipped because the comparison does not use them; the areas are fetched
    // further down, once the cheaper tests have passed.
    const RoadElemGeocodingInfoFI infoA(a, true);
    const RoadElemGeocodingInfoFI infoB(b, true);
    if (!infoA.SameNamesAndCountry(infoB))
        return false;
    // The name lists are already known to be equal, so testing those of a covers b as well.
    if (infoA.m_officialNames.IsEmpty() && infoA.m_alternateNames.IsEmpty())
        return true;
    VyArray<AdministrativeContainerFIPtr> areasA, areasB;
    a.GetOrder8Areas(areasA);
    b.GetOrder8Areas(areasB);
    if (areasA.IsEmpty() && areasB.IsEmpty())
        return true;
    // This also catches the case where just one of the two has no areas.
    if (areasA.GetSize() != areasB.GetSize())
        return false;
    for (const AdministrativeContainerFIPtr& area : areasA) {
        bool found = false;
        for (const AdministrativeContainerFIPtr& other : areasB)
            found = found || SameAdministrativeUnit(area, other);
        if (!found)
            return false;
    }
    return true;
}
