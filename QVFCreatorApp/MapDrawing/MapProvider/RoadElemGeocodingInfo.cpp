/*
 * Fills the name and route-number lists of a single road element once, in the constructor;
 * afterwards they are only read through the getters. Three collectors draw on different sources:
 * the segmented attributes, the route-number sets and the additional-information references.
 * Abbreviation has to run after them because it rewrites the stored name lists in place, while
 * route numbers keep their text. The five route lists are parallel, so one index means the same
 * route number in each.
 */
#include "QVFCreatorApp/MapDrawing/MapProvider/RoadElemGeocodingInfo.h"

#include "DatabaseInterface/DatabaseGDF/DBHelper/DBHelper.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbName.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "QVFCreatorApp/RegionalSettings/RouteNumberSets.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/StopWatch.h"
#include "VyCommon/XLogger.h"

namespace gui {

namespace {

const char* const kRoadElemGeocodingInfoSource = "RoadElemGeocodingInfo";

// The search resumes behind the inserted text, so a replacement is not scanned again: "AS.." with
// "AS." -> "AS" ends as "AS.". The find text must not be empty, or the loop would not end.
void ReplaceAll(std::string& text, const std::string& find, const std::string& by)
{
    size_t at = 0;
    while ((at = text.find(find, at)) != std::string::npos) {
        text.replace(at, find.size(), by);
        at += by.size();
    }
}

void Abbreviate(VyArrayExtL<NameEntry>& names)
{
    for (int i = 0; i < names.GetSize(); ++i)
        names[i].m_text = RoadElemGeocodingInfo::AbbreviateJunctionWords(names[i].m_text);
}

} // namespace

std::string RoadElemGeocodingInfo::AbbreviateJunctionWords(const std::string& text)
{
    std::string out = text;
    ReplaceAll(out, "ANSCHLUSSSTELLE", "AS");
    // Has to follow the line above, which can itself produce "AS.": "ANSCHLUSSSTELLE. NORD" first
    // becomes "AS. NORD" and only then "AS NORD".
    ReplaceAll(out, "AS.", "AS");
    ReplaceAll(out, "AUTOBAHNDREIECK", "AD");
    ReplaceAll(out, "AUTOBAHNKREUZ", "AK");
    return out;
}

RoadElemGeocodingInfo::RoadElemGeocodingInfo(const DbLineFeature& feature)
{
    StopWatch watch;
    CollectNames(feature, "ON", "official", m_officialNames);
    CollectNames(feature, "AN", "alternate", m_alternateNames);
    CollectRouteNumbers(feature);
    CollectOwnNames(feature);
    Abbreviate(m_officialNames);
    Abbreviate(m_alternateNames);
    Abbreviate(m_ownNames);
    const uint32_t ms = watch.Elapsed();
    if (ms > 1000)
        XLogger::Instance()->Log(0x10000004, "RoadElemGeocodingInfo took %u ms", ms);
}

RoadElemGeocodingInfo::~RoadElemGeocodingInfo() = default;

void RoadElemGeocodingInfo::CollectNames(const DbLineFeature& feature, const char* type, const char* kind,
                                         VyArrayExtL<NameEntry>& out)
{
    VyArrayExtL<GDFName> names;
    // The reader fills names, and readers holds its address, so all three locals must outlive the
    // read call.
    SegmentedAttributeReaderName reader(type, 0, names);
    VyArrayExtL<SegmentedAttributeReader*> readers;
    readers.Add(&reader);
    DBHelper::ReadSegmentedAttributes(feature.m_segAttributeList, readers);
    const unsigned count = static_cast<unsigned>(names.GetSize());
    if (count > static_cast<unsigned>(kMaxNames)) {
        XLogger::Instance()->Log(0x10000100, "Warning: LF %llu has %u %s names. Truncated to %u!",
                                 static_cast<unsigned long long>(feature.m_combinedLineFeatureId), count, kind,
                                 static_cast<unsigned>(kMaxNames));
    }
    // Keeps the first 16 in the order read; the warning above reports the full count.
    for (unsigned i = 0; i < count && i < static_cast<unsigned>(kMaxNames); ++i) {
        NameEntry e;
        e.m_text = names[static_cast<int>(i)].GetText();
        e.m_second = names[static_cast<int>(i)].GetLanguageCode();
        out.Add(e);
    }
}

void RoadElemGeocodingInfo::CollectRouteNumbers(const DbLineFeature& feature)
{
    const std::vector<RouteNumberSet> sets = ReadRouteNumberSets(feature);
    if (sets.size() > static_cast<size_t>(kMaxNames))
        AssertionFailed(kRoadElemGeocodingInfoSource, 120);
    for (size_t i = 0; i < sets.size() && i < static_cast<size_t>(kMaxNames); ++i) {
        const RouteNumberSet& s = sets[i];
        if (!s.m_hasType)
            AssertionFailed(kRoadElemGeocodingInfoSource, 130);
        if (s.m_flag != 1)
            AssertionFailed(kRoadElemGeocodingInfoSource, 135);
        NameEntry e;
        e.m_text = s.m_number;
        e.m_second = s.m_code;
        // All five lists grow together, even for an entry that failed a check above; skipping one
        // of them would shift every later index.
        m_routeNumbers.Add(e);
        m_routeTypes.Add(s.m_type);
        m_routeFlags.Add(static_cast<uint8_t>(s.m_flag));
        m_routeCodePrefixes.Add(s.m_code.substr(0, 1));
        // The code "ABCD" gives prefix "A" and suffix "BCD". The length test is needed because
        // substr(1) throws on an empty string.
        m_routeCodeSuffixes.Add(s.m_code.size() > 1 ? s.m_code.substr(1, 3) : std::string());
    }
}

void RoadElemGeocodingInfo::CollectOwnNames(const DbLineFeature& feature)
{
    // No limit of 16 applies here, and a reference that does not load is passed over silently.
    for (const dbReference<DbName>& ref : feature.m_generalAttributes.m_additionalInfo) {
        DbName name;
        if (!load(ref, name))
            continue;
        NameEntry e;
        e.m_text = name.m_text;
        e.m_second = name.m_languageCode;
        m_ownNames.Add(e);
    }
}

} // namespace gui
