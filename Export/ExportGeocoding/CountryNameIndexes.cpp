/*
 * Runs the index writer over one country's city names, postal codes and states, and records in out
 * the section of each index written. The city collector is used twice: whole for the country
 * index, then filtered once per state. The first index that fails ends the run with an error text,
 * leaving the sections finished before it in out. The logging functions stand apart from this and
 * only read the statistics passed to them.
 */
#include "Export/ExportGeocoding/CountryNameIndexes.h"

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsFI.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/MrString.h"
#include "VyCommon/XLogger.h"

namespace {

// The first name of an area; false when it has none (or it cannot be read).
bool CountryFirstName(const DbAdministrative& area, std::string& name)
{
    DbString s;
    if (area.m_names.empty() || !load(area.m_names[0], s))
        return false;
    name = s.m_text;
    return true;
}

} // namespace

bool WriteCountryNameIndexes(GeocodingNameIndexWriter& writer, const CityIndexItemCollector& cities,
                             const CityIndexItemCollector& zips, const CountryNameIndexInput& input, File* file,
                             CountryNameIndexSections& out, std::string& error)
{
    // Clears a reused result: states are appended further down, and m_zip must read as zero when
    // no zip index is written.
    out = CountryNameIndexSections();
    XLogger* log = XLogger::Instance();
    // City-name indexes carry no positions, so this one empty collector serves the country index
    // and every state index.
    const PositionIndexItemCollector noPositions;
    // Sets the message and returns false, so a call site can leave in one statement.
    const auto failed = [&](const char* index) {
        error = std::string(index) + " of " + input.m_iso3 + " cannot be written";
        return false;
    };

    log->Log(XLOG_PROGRESS, "# of city name index entries: %i.", int(cities.GetCount()));
    if (!writer.BuildCityNameIndex(out.m_city, cities, noPositions, {input.m_iso3, "city-name index"}, file))
        return failed("the city-name index");

    log->Log(XLOG_PROGRESS, "# of zip index entries: %i.", int(zips.GetCount()));
    PositionIndexItemCollector positions;
    // Countries other than Great Britain pass this test too; ExportExtendedZips returns zero
    // counts for those it does not handle.
    if (input.m_countryId != kExtendedZipCountryGreatBritain || input.m_extendedZipsOfGreatBritain)
        out.m_extendedZips = ExportExtendedZips(input.m_countryId, zips, positions, input.m_exportZones);
    // Having neither kind of code is not an error: the build is skipped and the run goes on to the
    // states.
    if ((zips.GetCount() > 0 || positions.GetCount() > 0) &&
        !writer.BuildZipIndex(out.m_zip, zips, positions, {input.m_iso3, "zip index"}, file))
        return failed("the zip index");

    const RegionalSettingsFI& settings = RegionalSettingsManagerFI::Instance().GetSettings(input.m_countryId);
    // A country without states ends here successfully, before its area is loaded, so an unreadable
    // country area is an error only where states are expected.
    if (!settings.HasStateTable())
        return true;
    DbAdministrative country;
    if (!load(input.m_countryArea, country)) {
        error = "the country area of " + input.m_iso3 + " cannot be read";
        return false;
    }
    // Shared by the filters of all states: each state's pass tests the same entries again, and
    // parents already climbed for one state need not be climbed for the next.
    CityIndexItemCollector::Order1Lookup order1;
    for (const dbReference<DbAdministrative>& child : country.m_childs) {
        DbAdministrative state;
        std::string name;
        // An unreadable child area takes the same path as one without a name; the remaining
        // children are still handled.
        if (!load(child, state) || !CountryFirstName(state, name)) {
            AssertionFailed(__FILE__, __LINE__);
            log->Log(XLOG_PROGRESS, "Warning: state %u of %s has no name: it gets no city-name index.",
                     unsigned(child.getOid()), input.m_iso3.c_str());
            continue;
        }
        CityIndexItemCollector::Order1IndexItemFilter filter(child, &order1);
        CityIndexItemCollector below;
        // A word carried by areas of two states ends up in both states' collectors, each time with
        // only that state's entries.
        cities.CopyFiltered(below, filter);
        // States with nothing below them are passed over, so m_states can be shorter than the
        // child list and its positions do not match child positions.
        if (below.GetCount() == 0)
            continue;
        StateIndexSection state_index;
        state_index.m_abbreviation = settings.GetStateAbbreviation(MrString(name.c_str())).GetNarrow();
        const std::string label = "city-name index of state " + name;
        if (!writer.BuildCityNameIndex(state_index.m_section, below, noPositions, {input.m_iso3, label}, file))
            return failed(label.c_str());
        // Appended only after a successful build, so each listed state has a written index.
        out.m_states.push_back(state_index);
    }
    return true;
}

void LogNameIndexDistributions(const GeocodingNameIndexStatistics& stats)
{
    XLogger* log = XLogger::Instance();
    std::string text;
    stats.m_city.m_dataNodeSizes.GetDistribution(text, 50);
    log->Log(XLOG_PROGRESS, "Name index m_externalBlocksDistribution of cityname tree: %s.", text.c_str());
    stats.m_zip.m_dataNodeSizes.GetDistribution(text, 50);
    log->Log(XLOG_PROGRESS, "Name index m_externalBlocksDistribution of zip tree: %s.", text.c_str());
}

void LogNameIndexSizes(const GeocodingNameIndexStatistics& stats)
{
    XLogger* log = XLogger::Instance();
    // The cast matches the argument to %d, since a variadic call does not convert it to the type
    // the format expects.
    log->Log(XLOG_PROGRESS, "Complete size of CityNameIndex: %d", int(stats.m_city.m_completeSize));
    log->Log(XLOG_PROGRESS, "Complete size of ZipIndex: %d", int(stats.m_zip.m_completeSize));
}

void LogNameIndexNodeCounts(const GeocodingNameIndexStatistics& stats)
{
    XLogger* log = XLogger::Instance();
    const std::pair<const char*, const GeocodingNameIndexStatistics::Slot*> slots[] = {{"CityNameIndex", &stats.m_city},
                                                                                       {"ZipIndex", &stats.m_zip}};
    // The table fixes the order of the lines, and its pointers let both slots be read without
    // copying the statistics.
    for (const auto& [name, slot] : slots) {
        log->Log(XLOG_PROGRESS, "# of InternalNodes in %s: %d", name, int(slot->m_internalNodes));
        log->Log(XLOG_PROGRESS, "# of ExternalNodes in %s: %d", name, int(slot->m_externalNodes));
        log->Log(XLOG_PROGRESS, "# of DataNodes in %s: %d", name, int(slot->m_dataNodes));
    }
}
