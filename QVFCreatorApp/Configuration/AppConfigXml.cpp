// The XML configuration file of the GUI compiler: a root element "qvfcreatorapp" whose child
// elements carry every value as an attribute (names exact, booleans true only for "yes").
//
//     <qvfcreatorapp log="yes">
//       <gdf release="R1" dir="d/" basename="eur"/>     GDF database d/R1_G012_eur.dbs
//       <cluster dir="c/" basename="eur"/>              cluster DB c/R1_G012C053_B283.0_eur.dbs
//       <qvf dir="q/" basename="eur"/>                  map file q/R1_G012C053P032_B283.0_eur.qvf
//       <general clusterdb="yes" export_qvf="yes"/>
//       <clusterdb_options .../> <qvf_options .../>
//     </qvfcreatorapp>
//
// A required attribute that is missing or empty is an assertion report; the value is then
// false or empty. "gdf" must come before "cluster" and "qvf" (they use its release text).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "DatabaseInterface/DatabaseShared/ExportZone/DbExportZone.h"
#include "QVFCreatorApp/Configuration/AppConfig.h"
#include "QVFCreatorApp/Platform/SkinInterface.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/File.h"
#include "VyCommon/InputStreamBuffer.h"
#include "VyCommon/SAX/SAXXMLReader.h"

namespace gui {

namespace {

constexpr const char* kAppConfigXmlSource = "ACSaxContentErrorHandler";

std::string GdfTag()
{
    char tag[32];
    // %03u pads to three digits, so 12 is written as 012 and the tag becomes _G012_. The
    // underscores part it from the release text before it and the base name after it.
    std::snprintf(tag, sizeof tag, "_G%03u_", 12u);
    return tag;
}

std::string ClusterTag()
{
    char tag[48];
    std::snprintf(tag, sizeof tag, "_G%03uC%03u_B%u.%u_", 12u, 53u, 283u, 0u);
    return tag;
}

std::string QvfTag()
{
    char tag[48];
    // Gives _G012C053P032_B283.0_, which is 21 characters and fits the buffer with room to spare.
    // The last number is not padded.
    std::snprintf(tag, sizeof tag, "_G%03uC%03uP%03u_B%u.%u_", 12u, 53u, 32u, 283u, 0u);
    return tag;
}

// A yes/no attribute and the switch it sets. A required one that is missing or empty is an
// assertion report and sets false; an optional one that is missing leaves the switch as it is.
template <class Owner> struct SwitchAttribute {
    const char* name;
    // A pointer to member, so that one table describes the switches of a whole class and Switches
    // can apply it to whichever object it is given.
    bool Owner::*field;
    bool required;
};

using C = ClusterDbConfig;
const SwitchAttribute<C> kClusterSwitches[] = {
    {"routing_guidance", &C::m_createRoutingGuidance, true},
    {"geocoding", &C::m_createGeoCoding, true},
    {"geocoding_hierarchy", &C::m_createGeoCodingHierarchy, true},
    {"tmc", &C::m_createTMC, true},
    {"map", &C::m_createMap, true},
    {"poi", &C::m_createPOI, true},
    {"global_elements", &C::m_createGlobalElements, true},
    {"delete_existing_db", &C::m_deleteExistingDB, true},
    {"no_db_buffering", &C::m_noDbBuffering, false},
    {"use_postal_codes_NL", &C::m_usePostalCodesNL, false},
    {"use_postal_codes_UK", &C::m_usePostalCodesUK, false},
    {"use_filter_rect", &C::m_useFilterRect, false},
};

using E = ExportConfig;
const SwitchAttribute<E> kExportSwitches[] = {
    {"routing_guidance", &E::m_exportRoutingGuidance, true},
    {"roadnames", &E::m_exportRoadnames, true},
    {"geocoding", &E::m_exportGeoCoder, true},
    {"tmc", &E::m_exportTMC, true},
    {"map", &E::m_exportMAP, true},
    {"poi", &E::m_exportPOI, true},
    {"uk_tmc", &E::m_exportUK_TMC, false},
    {"compress_routing", &E::m_compressRouting, false},
    {"compress_guidance", &E::m_compressGuidance, false},
    {"compress_roadnames", &E::m_compressRoadNames, false},
    {"compress_map", &E::m_compressMap, false},
    {"compress_geocoding", &E::m_compressGeocoding, false},
    {"compress_poi", &E::m_compressPOI, false},
};

// The text before the first occurrence of the ending (all of it when there is none) + ".log".
std::string LogNameFrom(const std::string& name, const char* ending)
{
    // For c/R1_G012C053_B283.0_eur.dbs and the ending .dbs this yields
    // c/R1_G012C053_B283.0_eur.log, so the log lands beside the database. An empty name gives just
    // .log.
    const size_t at = name.find(ending);
    return (at == std::string::npos ? name : name.substr(0, at)) + ".log";
}

} // namespace

// Content and error handler of the configuration file.
class ACSaxContentErrorHandler : public SAXContentHandler, public SAXErrorHandler {
public:
    explicit ACSaxContentErrorHandler(AppConfig* config) : m_config(config) {}

    void StartDocument() override {}
    void EndElement(const char*, const char*, const char*) override {}
    void Characters(const char*) override {}
    void Error() override { AssertionFailed(kAppConfigXmlSource, 69); }

    // The log name is worked out only here, because the elements that set the file names and the
    // clusterdb switch may come in any order after the root. It follows the cluster database when
    // one is created and the map file otherwise. Without log="yes" it stays empty.
    void EndDocument() override
    {
        m_logFileName.clear();
        if (!m_logInFile || m_config == nullptr)
            return;
        if (m_config->m_createClusterDB)
            m_logFileName = LogNameFrom(m_config->m_clusterDbFileName.ToLatin1(), ".dbs");
        else
            m_logFileName = LogNameFrom(m_config->m_exportConfig.m_outputFile.ToLatin1(), ".qvf");
    }

    // Dispatches on the element name alone. Nesting is not tracked, so a known element counts at
    // whatever depth it appears, and an unknown one is ignored. Values go straight into the
    // configuration as they are met, which means that a document failing halfway has already
    // changed part of it.
    void StartElement(const char*, const char*, const char* name, const SAXAttributes& a) override
    {
        if (m_config == nullptr) {
            AssertionFailed(kAppConfigXmlSource, 110);
            return;
        }
        AppConfig& c = *m_config;
        ClusterDbConfig& db = c.m_clusterDbConfig;
        ExportConfig& e = c.m_exportConfig;
        // A std::string must not be built from a null pointer, so a missing name becomes an empty
        // one and matches no element.
        const std::string element = name ? name : "";
        if (element == "qvfcreatorapp") {
            m_logInFile = Required(a, "log");
            Optional(a, "send_email_on_event", [](bool on) { SetSendEmailOnEvent(on); });
        } else if (element == "gdf") {
            // Kept in a member because the cluster and qvf elements arrive in later calls and put
            // it into their own file names. If they came first, their names would be built with an
            // empty release.
            m_release = Text(a, "release", 126);
            const std::string dir = Text(a, "dir", 130);
            const std::string base = Text(a, "basename", 133);
            db.m_gdfDatabaseName = MrString(MrString::Wide, (dir + m_release + GdfTag() + base + ".dbs").c_str());
        } else if (element == "cluster") {
            const std::string dir = Text(a, "dir", 148);
            const std::string base = Text(a, "basename", 151);
            c.m_clusterDbFileName = MrString(MrString::Wide, (dir + m_release + ClusterTag() + base + ".dbs").c_str());
        } else if (element == "qvf") {
            const std::string dir = Text(a, "dir", 166);
            const std::string base = Text(a, "basename", 169);
            // With dir q/, release R1 and basename eur this is q/R1_G012C053P032_B283.0_eur. It
            // serves twice: as the directory for separate zones and, with .qvf added, as the
            // single output file. The dir attribute must bring its own trailing separator, as none
            // is inserted.
            const std::string directory = dir + m_release + QvfTag() + base;
            e.m_directory = MrString(MrString::Wide, directory.c_str());
            e.m_outputFile = MrString(MrString::Wide, (directory + ".qvf").c_str());
        } else if (element == "general") {
            c.m_createClusterDB = Required(a, "clusterdb");
            c.m_exportQVF = Required(a, "export_qvf");
        } else if (element == "clusterdb_options") {
            Switches(a, db, kClusterSwitches);
            Number(a, "filter_rect_left", db.m_filterRectLeft);
            Number(a, "filter_rect_bottom", db.m_filterRectBottom);
            Number(a, "filter_rect_right", db.m_filterRectRight);
            Number(a, "filter_rect_top", db.m_filterRectTop);
        } else if (element == "qvf_options") {
            // The number is stored without a range check, so code that switches on the action has
            // to cope with values outside the enum.
            Number(a, "action", e.m_action);
            if (const char* zones = a.GetValue("selected_zones")) {
                // The list replaces the earlier zones instead of adding to them. Without the
                // attribute the old selection stays.
                e.m_selectedZones.RemoveAll();
                const std::string list = zones;
                size_t start = 0;
                // For "1;3" the first pass takes "1" and moves start to 2, the second finds no
                // further separator, takes "3" and sets start to 4, past the size of 3, which ends
                // the loop. Because the test is <=, an empty piece is also visited, and atoi turns
                // it into 0.
                while (start <= list.size()) {
                    size_t end = list.find(';', start);
                    if (end == std::string::npos)
                        end = list.size();
                    e.m_selectedZones.Add(DbExportZone(std::atoi(list.substr(start, end - start).c_str())));
                    start = end + 1;
                }
            }
            Switches(a, e, kExportSwitches);
            // Number needs an int32_t to write to, while the field is a uint8_t, hence the detour
            // through a local. The attribute has to lie between 0 and 255, since the cast keeps
            // only the low eight bits.
            int32_t layer = e.m_compressRoutingStartLayer;
            if (Number(a, "compress_routing_start_layer", layer))
                e.m_compressRoutingStartLayer = static_cast<uint8_t>(layer);
        }
    }

    bool m_logInFile = false;
    std::string m_logFileName;

private:
    // An empty value is treated like a missing one. Any other text than "yes" is a plain false
    // without a report, and that includes "YES", because the comparison is exact. The report
    // carries the same number for every attribute, so it does not tell which one was absent.
    static bool Required(const SAXAttributes& a, const char* name)
    {
        const char* v = a.GetValue(name);
        if (v == nullptr || *v == '\0') {
            AssertionFailed(kAppConfigXmlSource, 328);
            return false;
        }
        return std::strcmp(v, "yes") == 0;
    }
    // Calls the setter only if the attribute is present. Present but empty differs from missing:
    // it sets false and makes no report. Taking a callable lets the same code serve member fields
    // and the process-wide mail switch.
    template <class Set> static void Optional(const SAXAttributes& a, const char* name, Set set)
    {
        if (const char* v = a.GetValue(name))
            set(std::strcmp(v, "yes") == 0);
    }
    // N is deduced from the array, so a new table row takes effect without a count to adjust.
    template <class Owner, size_t N>
    static void Switches(const SAXAttributes& a, Owner& owner, const SwitchAttribute<Owner> (&table)[N])
    {
        for (const SwitchAttribute<Owner>& s : table) {
            if (s.required)
                owner.*s.field = Required(a, s.name);
            else
                Optional(a, s.name, [&](bool on) { owner.*s.field = on; });
        }
    }
    // Leaves the output alone and returns false when the attribute is missing. Text without
    // leading digits becomes 0 through atoi and still counts as found.
    static bool Number(const SAXAttributes& a, const char* name, int32_t& out)
    {
        const char* v = a.GetValue(name);
        if (v == nullptr)
            return false;
        out = std::atoi(v);
        return true;
    }
    // The line argument goes into the assertion report. Each caller passes a different number, so
    // the report shows which attribute was missing or empty.
    static std::string Text(const SAXAttributes& a, const char* name, int line)
    {
        const char* v = a.GetValue(name);
        if (v == nullptr || *v == '\0') {
            AssertionFailed(kAppConfigXmlSource, line);
            return std::string();
        }
        return v;
    }

    std::string m_release;
    AppConfig* m_config;
};

// Opens the file, lets the reader drive the handler over it and hands the log settings out only
// after a successful parse. The configuration itself gets no such protection: after a failed parse
// it may hold a mix of old and new values.
bool AppConfig::LoadFromXml(const MrString& path, bool& logInFile, MrString& logFileName)
{
    File file(path, File::kGenericRead, File::kShareRead, File::kOpenExisting, File::kAttributeNormal);
    if (file.Open() != kStreamOk)
        return false;
    auto buffer = std::make_unique<InputStreamBuffer>(&file, 1024);
    SkinInterface* skin = GetSkinInterface();
    std::unique_ptr<SAXXMLReader> reader(skin ? skin->CreateSAXXMLReader(false) : ::CreateSAXXMLReader(false));
    ACSaxContentErrorHandler handler(this);
    reader->SetContentHandler(&handler);
    reader->SetErrorHandler(&handler);
    // Parse returns true on failure, the opposite of this method's own result.
    const bool failed = reader->Parse(buffer.get());
    if (failed) {
        AssertionFailed("AppConfig", 194);
    } else {
        logInFile = handler.m_logInFile;
        logFileName = MrString(MrString::Narrow, handler.m_logFileName.c_str());
    }
    // Released from the outside in: the reader goes while the handler it points to still exists,
    // then the buffer that reads from the file, and the file is closed last.
    reader.reset();
    buffer.reset();
    file.Close();
    return !failed;
}

} // namespace gui
