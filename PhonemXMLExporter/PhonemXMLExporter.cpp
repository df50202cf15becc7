// The phoneme XML writer.

#include "PhonemXMLExporter/PhonemXMLExporter.h"

#include <cstdarg>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrativeCluster.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbWorld.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Platform/LocalFiles.h"
#include "Platform/Platform.h"
#include "Platform/SettingsStore.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kPhonemXMLExporterSource = "PhonemXMLExporter\\PhonemXMLExporter";
const char* const kSettingsKey = "Software\\Tolvane\\QVFCreator\\Paths";

// A country's name as a file name in the output folder: a path separator in the data would
// otherwise write outside the folder, so it becomes an underscore.
std::string FileNameOf(std::string name)
{
    for (char& c : name)
        if (c == '/' || c == '\\')
            c = '_';
    return name;
}

// Countries with any other code are left out of the export silently; Run does not count them as
// failures.
bool Supported(uint8_t country)
{
    switch (country) {
    case 33: // France
    case 44: // Great Britain
    case 49: // Germany
    case 43: // Austria
    case 39: // Italy
    case 34: // Spain
        return true;
    default:
        return false;
    }
}

// The text of the first name; false when the list is empty.
bool FirstName(const dbArray<dbReference<DbString>>& names, std::string& text)
{
    text.clear();
    if (names.empty())
        return false;
    DbString s;
    // The result tells only whether the list has a first name. When that name does not load, text
    // stays empty and the result is still true.
    if (load(names[0], s))
        text = s.m_text;
    return true;
}

// Returns the object by value so that callers can use a member of it directly. A failed load is
// not reported to them.
DbAdministrative Load(const dbReference<DbAdministrative>& r)
{
    DbAdministrative a;
    load(r, a);
    return a;
}
} // namespace

PhonemXMLExporter::~PhonemXMLExporter()
{
    // Run sets m_file back to null after closing it, so a file is still open here only when Run
    // was left in the middle of a country.
    if (m_file != nullptr)
        std::fclose(m_file);
}

std::string PhonemXMLExporter::OutputFolder()
{
    const SettingsStore& s = SettingsStore::Instance();
    std::string folder = s.GetString(kSettingsKey, "PhonemXmlFolder", "");
    // Without a configured folder the path is a network share built from the host name; with the
    // default host it is \\fileserver\Phonem\.
    if (folder.empty())
        folder = "\\\\" + s.GetString(kSettingsKey, "PhonemXmlHost", "fileserver") + "\\Phonem\\";
    // Run appends the file name directly, so the folder must end in a separator. The folder cannot
    // be empty at this point, which the call of back() needs.
    if (folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    return folder;
}

std::string PhonemXMLExporter::EscapeXml(const std::string& text)
{
    std::string out = text;
    // The ampersand has to come first. The other rules insert ampersands themselves, and a later
    // ampersand rule would turn the entity for a less-than sign into broken text.
    const std::pair<const char*, const char*> rules[] = {
        {"&", "&amp;"}, {"'", "&apos;"}, {"<", "&lt;"}, {">", "&gt;"}, {"\"", "&quot;"}};
    for (const auto& [from, to] : rules) {
        const std::string f = from, t = to;
        // The search goes on behind the inserted text because the replacement for an ampersand
        // contains one itself. In A&B the match is at 1 and the next search starts at 1 + 5 = 6;
        // starting at 1 again would never end.
        for (size_t pos = out.find(f); pos != std::string::npos; pos = out.find(f, pos + t.size()))
            out.replace(pos, f.size(), t);
    }
    return out;
}

// Needs m_file to be open. A failed write is not reported here but stays in the stream's error
// flag, which Run tests at the end of each file. Text from the data must be passed as an argument
// and never as the format, since a percent sign in it would be taken for a conversion.
void PhonemXMLExporter::Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(m_file, format, args);
    va_end(args);
}

bool PhonemXMLExporter::Run()
{
    dbCursor<DbWorld> world;
    const int worlds = world.select();
    if (worlds != 1)
        AssertionFailed(kPhonemXMLExporterSource, 68);
    // With no world there is nothing to export, and that counts as success.
    if (worlds == 0 || world.get() == nullptr)
        return true;
    const dbArray<dbReference<DbAdministrative>> countries = world->m_countries;
    bool allWritten = true;
    for (const auto& countryRef : countries) {
        const DbAdministrative country = Load(countryRef);
        dbReference<DbCountryCode> codeRef;
        country.GetCountryCode(codeRef);
        DbCountryCode code;
        if (!load(codeRef, code) || !Supported(code.m_id))
            continue;
        std::string name;
        if (!FirstName(country.m_names, name)) {
            AssertionFailed(kPhonemXMLExporterSource, 89);
            continue;
        }
        // Only the country name is cleaned of separators, as those of the folder have to stay.
        const std::string fileName = OutputFolder() + FileNameOf(name) + ".xml";
        // The file is written beside its place and renamed into it once complete: a write that
        // fails leaves the file of an earlier run as it was.
        LocalFiles::AtomicFile target(Platform::NativePath(fileName));
        // All the Write methods reach the file through m_file, so it must be set before the first
        // of them is called.
        m_file = target.Open() ? std::fopen(target.TempPath().c_str(), "w") : nullptr;
        if (m_file == nullptr) {
            XLogger::Instance()->Log(XLOG_PROGRESS, "FAILED TO OPEN XML FILE:%s", fileName.c_str());
            allWritten = false;
            continue;
        }
        XLogger::Instance()->Log(XLOG_PROGRESS, "Writing File:%s", fileName.c_str());
        Print("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n");
        Print("<PHONEM_GEOCODING>\n");
        WriteVersionInfo();
        // WriteNames leaves the element open for the children; the end tag is printed below. The
        // names are known not to be empty here, so the start tag is certain to be written.
        WriteNames("COUNTRY", country.m_names, nullptr);
        for (const auto& child : country.m_childs)
            WriteAdministrative(child, 0);
        Print("</COUNTRY>\n");
        Print("</PHONEM_GEOCODING>\n");
        // The error flag has to be read before the file is closed, as the stream is gone
        // afterwards. Closing writes out the remaining buffer and can fail by itself, for example
        // on a full disk, so both results count.
        const bool failed = std::ferror(m_file) != 0;
        const bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        // Commit is reached only when writing and closing both succeeded. A failure is remembered
        // in the result, and the remaining countries are still exported.
        if (failed || !closed || !target.Commit()) {
            XLogger::Instance()->Log(XLOG_PROGRESS, "FAILED TO WRITE XML FILE:%s", fileName.c_str());
            allWritten = false;
        }
    }
    return allWritten;
}

void PhonemXMLExporter::WriteVersionInfo()
{
    dbCursor<DbClusterConfig> c;
    const int n = c.select();
    if (n != 1)
        AssertionFailed(kPhonemXMLExporterSource, 351);
    DbClusterConfig config;
    if (n > 0 && c.get() != nullptr)
        config = *c.get();
    static const char* const kSuppliers[] = {"NAVTEQ", "TELEATLAS", "AND", "LOGIBALL"};
    const char* supplier = "";
    // The range check guards the table of four names. Any other value raises the assertion and
    // leaves the supplier empty in the output.
    if (config.m_supplier >= 0 && config.m_supplier <= 3)
        supplier = kSuppliers[config.m_supplier];
    else
        AssertionFailed(kPhonemXMLExporterSource, 369);
    Print("<VERSION_INFO VERSION=\"%d\">\n", 0);
    Print("<RELEASE SUPPLIER=\"%s\" MAJOR=\"%d\" MINOR= \"%d\"/>\n", supplier, int(config.m_majorContentVersion),
          int(config.m_minorContentVersion));
    // Only capital letters in the names: the data holds no lower-case letters.
    Print("<METAINFO ONLY_MAJOR_LETTER=\"%s\"/>\n", config.m_containsLowerCaseLetters ? "No" : "Yes");
    Print("</VERSION_INFO>\n");
}

// The first name becomes the start tag and every further one an ALT_NAME element inside it. The
// caller prints the end tag. Without keys the zone, cluster and number attributes are left out.
void PhonemXMLExporter::WriteNames(const char* element, const Names& names, const Keys* keys, const char* tail)
{
    if (names.empty()) {
        AssertionFailed(kPhonemXMLExporterSource, 129);
        return;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        DbString s;
        load(names[i], s);
        const std::string text = EscapeXml(s.m_text);
        // The language code is printed as a signed byte, so a value of 255 appears as -1.
        if (i > 0)
            Print("<ALT_NAME STRING=\"%s\" LANG=\"%d\" />\n", text.c_str(), int(int8_t(s.m_languageCode)));
        else if (keys != nullptr)
            Print("<%s NAME=\"%s\" EXPORT_ZONE=\"%d\" CLUSTERID=\"%d\" ADMINNUMBER=\"%d\">\n%s", element, text.c_str(),
                  keys->zone, int(keys->clusterId), int(keys->number), tail);
        else
            Print("<%s NAME=\"%s\">\n%s", element, text.c_str(), tail);
    }
}

void PhonemXMLExporter::WriteAdministrative(const dbReference<DbAdministrative>& ref, int depth)
{
    const DbAdministrative area = Load(ref);
    // Only the areas directly below the country become a STATE. Levels between a state and its
    // cities write no element of their own, so their cities appear directly in the state.
    if (depth == 0)
        WriteNames("STATE", area.m_names, nullptr);
    // The alternative test comes first, so an area that is both alternative and of order 8 is
    // written as an alternative one. Neither kind is descended into by this method; WriteCity
    // handles the children of a city itself.
    if (area.IsAlternative())
        WriteAlternativeAdministrative(ref);
    else if (area.IsOrder8())
        WriteCity(ref);
    else if (depth < 64) // deeper only in a cyclic hierarchy
        for (const auto& child : area.m_childs)
            WriteAdministrative(child, depth + 1);
    if (depth == 0)
        Print("</STATE>\n");
}

void PhonemXMLExporter::WriteCity(const dbReference<DbAdministrative>& ref)
{
    const DbAdministrative city = Load(ref);
    if (!city.IsOrder8())
        AssertionFailed(kPhonemXMLExporterSource, 189);
    DbAdministrative::UnitRefs units;
    city.CollectSmallestUnits(ref, units);
    // One zone is found for the units collected from the city, and the city parts below reuse it
    // instead of looking up their own.
    const int32_t zone = FindExportZone(units);
    int32_t clusterId = 0, index = 0;
    DbAdministrative::GetClusterPosition(ref, clusterId, index);
    const Keys keys{zone, uint16_t(clusterId), uint16_t(index)};
    WriteNames("CITY", city.m_names, &keys);
    WriteAreaCodes(city.m_smallestUnits);
    std::string cityName;
    const bool cityNamed = FirstName(city.m_names, cityName);
    for (const auto& childRef : city.m_childs) {
        const DbAdministrative child = Load(childRef);
        std::string childName;
        // A child named like the city gets no CITY_PART, and neither does one with a negative
        // official code. In a city X with the children X and Y, the area codes of X stand directly
        // in the city and those of Y inside a part, provided Y has no negative code.
        const bool sameName = cityNamed && FirstName(child.m_names, childName) && childName == cityName;
        const bool part = !sameName && !child.HasNegativeOfficialCode();
        if (part) {
            DbAdministrative::GetClusterPosition(childRef, clusterId, index);
            const Keys partKeys{zone, uint16_t(clusterId), uint16_t(index)};
            WriteNames("CITY_PART", child.m_names, &partKeys);
        }
        // The area codes are written in either case; only the element around them depends on part.
        WriteAreaCodes(child.m_smallestUnits);
        // Grandchildren add their area codes to the child's without an element or name of their
        // own, and nothing below them is visited.
        for (const auto& grandChild : child.m_childs)
            WriteAreaCodes(Load(grandChild).m_smallestUnits);
        if (part)
            Print("</CITY_PART>\n");
    }
    Print("</CITY>\n");
}

void PhonemXMLExporter::WriteAlternativeAdministrative(const dbReference<DbAdministrative>& ref)
{
    const DbAdministrative area = Load(ref);
    if (!area.IsAlternative())
        AssertionFailed(kPhonemXMLExporterSource, 252);
    // Copied because FindExportZone takes this list type and not the array stored in the area.
    VyArrayExtL<dbReference<DbSmallestUnit>> own;
    for (const auto& u : area.m_smallestUnits)
        own.Add(u);
    DbAdministrativeCluster cluster;
    load(area.m_administrativeCluster, cluster);
    // Unlike a city, this area takes its cluster id from the loaded cluster object, and its number
    // is written as 0.
    const Keys keys{FindExportZone(own), uint16_t(cluster.m_clusterId), 0};
    WriteNames("ALTERNATIVE_ADMIN", area.m_names, &keys, " ");
    for (const auto& u : area.m_smallestUnits) {
        DbSmallestUnit unit;
        load(u, unit);
        // REF is the unit's object id, the same value WriteAreaCodes prints as UID. This entry
        // only points to the full one, so the streets are not repeated here.
        Print("<AREACODE REF=\"%d\" STRING=\"%s\"/>\n", int(u.getOid()), EscapeXml(unit.m_zip).c_str());
    }
    Print("</ALTERNATIVE_ADMIN>\n");
}

void PhonemXMLExporter::WriteAreaCodes(const dbArray<dbReference<DbSmallestUnit>>& units)
{
    for (const auto& u : units) {
        DbSmallestUnit unit;
        load(u, unit);
        // A unit counts as part of a named area when it lists at least one alternative area.
        Print("<AREACODE STRING=\"%s\" UID=\"%d\" IS_PART_OF_NAMED_AREA=\"%s\" >\n", EscapeXml(unit.m_zip).c_str(),
              int(u.getOid()), unit.m_altAdmins.empty() ? "No" : "Yes");
        for (const auto& s : unit.m_streets) {
            DbStreet street;
            load(s, street);
            Print("<STREET NAME=\"%s\"/>\n", EscapeXml(street.m_name).c_str());
        }
        Print("</AREACODE>\n");
    }
}

// The zone of the first edge of the first street that has edges stands for the whole list; later
// streets and units are not compared with it.
int32_t PhonemXMLExporter::FindExportZone(const VyArrayExtL<dbReference<DbSmallestUnit>>& units)
{
    for (int i = 0; i < units.GetSize(); ++i) {
        DbSmallestUnit unit;
        load(units.GetAt(i), unit);
        for (const auto& s : unit.m_streets) {
            DbStreet street;
            // Streets that do not load or have no edges are passed over, so the search can go on
            // into later units.
            if (!load(s, street) || street.m_edges.empty())
                continue;
            DbRoutingEdge edge;
            load(street.m_edges[0], edge);
            return edge.m_exportZone;
        }
    }
    // Reached when no street in any unit has an edge, and also for an empty list.
    return 0;
}
