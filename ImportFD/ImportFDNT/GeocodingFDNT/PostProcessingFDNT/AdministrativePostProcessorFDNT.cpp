/*
 * Finishes the administrative areas country by country once the hierarchy exists. Run picks a
 * country step, lets it do its work and then refreshes the areas in a fixed order, ending with the
 * rectangles below the order-8 areas. The default step folds order-8 areas, or their children,
 * into built-up areas found through an altered code hierarchy and an equal name. Methods share
 * their results through the database: each loads its own copies of the areas and must write them
 * back with update.
 */
#include "ImportFD/ImportFDNT/GeocodingFDNT/PostProcessingFDNT/AdministrativePostProcessorFDNT.h"

#include <memory>
#include <string>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbWorld.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/AdministrativeHandlerFDNT.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/PostProcessingFDNT/USSpecificAdminPostProcessorFDNT.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/PostProcessingFDTA/AdministrativePostProcessorFDTA.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kAdministrativePostProcessorFDNTSource = "AdministrativePostProcessorFDNT";
const char* const kDefaultSource = "DefaultAdminPostProcessorFDNT";

typedef dbReference<DbAdministrative> AdminRef;

// The centre and its validity of one area given to another.
void TakeCentre(DbAdministrative& to, const DbAdministrative& from)
{
    // The validity flag travels with the centre, so taking from an area without a valid centre
    // makes the receiver's centre invalid as well.
    to.m_cityCenter = from.m_cityCenter;
    to.m_cityCenterValid = from.m_cityCenterValid;
}
} // namespace

AdministrativePostProcessorFDNT::~AdministrativePostProcessorFDNT() = default;
DefaultAdminPostProcessorFDNT::~DefaultAdminPostProcessorFDNT() = default;

CountrySpecificAdminPostProcessorFDNT*
AdministrativePostProcessorFDNT::CreateCountryStep(uint8_t countryId, AdministrativeHandlerFI* hierarchy)
{
    switch (countryId) {
    case 10:  // Puerto Rico
    case 100: // USA
    case 210: // Australia
        return new USSpecificAdminPostProcessorFDNT(hierarchy);
    default:
        // An id of 0, used when the country code could not be determined, also ends up here.
        return new DefaultAdminPostProcessorFDNT(hierarchy);
    }
}

void AdministrativePostProcessorFDNT::Run(AdministrativeHandlerFI& handler)
{
    if (auto* navteq = dynamic_cast<AdministrativeHandlerFDNT*>(&handler))
        navteq->WriteAlternativeLinks();
    dbCursor<DbWorld> worlds;
    const int n = worlds.select();
    if (n != 1)
        AssertionFailed(kAdministrativePostProcessorFDNTSource, 62);
    if (n == 0 || worlds.get() == nullptr)
        return;
    const DbWorld world = *worlds.get();
    for (const AdminRef& countryRef : world.m_countries) {
        DbAdministrative country;
        if (!load(countryRef, country))
            continue;
        if (!country.IsCountry())
            AssertionFailed(kAdministrativePostProcessorFDNTSource, 68);
        // Stays 0 when the area is no country or its code record does not load; processing still
        // continues with the default step.
        uint8_t id = 0;
        if (country.IsCountry()) {
            dbReference<DbCountryCode> codeRef;
            country.GetCountryCode(codeRef);
            DbCountryCode code;
            if (load(codeRef, code))
                id = code.m_id;
        }
        std::string name;
        if (!CountrySpecificAdminPostProcessorFDNT::FirstName(country, name))
            AssertionFailed(kAdministrativePostProcessorFDNTSource, 72);
        XLogger::Instance()->Log(XLOG_PROGRESS, "PostProcessing Country:%s", name.c_str());

        const std::unique_ptr<CountrySpecificAdminPostProcessorFDNT> step(CreateCountryStep(id, &handler));
        // Propagation has to come before the step, because the merge copies centres from the
        // order-8 areas and their children to the built-up areas.
        if (dynamic_cast<DefaultAdminPostProcessorFDNT*>(step.get()) != nullptr)
            PropagateCityCentres(countryRef);
        step->Run(countryRef);
        UpdateOrder8s(countryRef);
        UpdateAlternativeAdministratives(countryRef);
        // Comes after the shared updates so that they cannot overwrite the rectangles set here.
        UpdateAreasBelowOrder8s(countryRef);
    }
}

void AdministrativePostProcessorFDNT::UpdateAreasBelowOrder8s(const dbReference<DbAdministrative>& countryRef)
{
    DbAdministrative country;
    if (!load(countryRef, country))
        return;
    DbAdministrative::AdminRefs order8s;
    country.CollectOrder8Descendants(order8s);
    for (const AdminRef& order8Ref : order8s) {
        DbAdministrative order8;
        if (!load(order8Ref, order8))
            continue;
        DbAdministrative::AdminRefs below;
        order8.CollectAllDescendants(below);
        for (const AdminRef& ref : below) {
            DbAdministrative area;
            // Alternative areas are left out, so their rectangles stay as they are.
            if (!load(ref, area) || area.IsAlternative())
                continue;
            const dbRectangle rect = BoundingRect(CountrySpecificAdminPostProcessorFDNT::UnitsOf(ref, area));
            // Areas whose rectangle is already right are not written again.
            if (rect == area.m_rect)
                continue;
            area.m_rect = rect;
            update(ref, area);
        }
    }
}

void DefaultAdminPostProcessorFDNT::Run(const dbReference<DbAdministrative>& countryRef)
{
    DbAdministrative country;
    if (!load(countryRef, country))
        return;
    DbAdministrative::AdminRefs order8s;
    country.CollectOrder8Descendants(order8s);
    for (const AdminRef& order8 : order8s)
        MergeOrder8WithBuiltUp(order8);
    // Both calls follow the complete merge, so they work on areas that already have their
    // alternative members and anonymous marks.
    UpdateAlternativePopulations(countryRef);
    NumberStreets(countryRef);
}

bool DefaultAdminPostProcessorFDNT::FindBuiltUpAdministrative(const dbReference<DbAdministrative>& ref,
                                                              dbReference<DbAdministrative>& result, int levels)
{
    DbAdministrative area;
    if (!load(ref, area)) {
        result = AdminRef();
        return false;
    }
    return FindBuiltUpAdministrative(area, result, levels);
}

bool DefaultAdminPostProcessorFDNT::FindBuiltUpAdministrative(const DbAdministrative& area,
                                                              dbReference<DbAdministrative>& result, int levels)
{
    result = AdminRef();
    const int32_t code = area.GetOwnOfficialCode();
    // A code with bit 31 set is negative as a signed number, so a built-up area cannot be used to
    // look for its own counterpart.
    if (code < 0) {
        AssertionFailed(kDefaultSource, 163);
        AssertionFailed(kDefaultSource, 171);
        return false;
    }
    VyArray<VyString> items;
    SplitSemicolonList(area.m_officialCodeHierarchy.c_str(), items);
    // For a child "276;09;9162000;5" and levels 1, 4 - 1 - 1 = 2 codes are kept. The search text
    // is then "276;09;" followed by 5 with bit 31 set, "276;09;-2147483643", which lies at the
    // level of the parent.
    const int kept = items.GetSize() - levels - 1;
    if (kept < 0) {
        AssertionFailed(kDefaultSource, 175);
        return false;
    }
    std::string hierarchy;
    for (int i = 0; i < kept; ++i)
        hierarchy += std::string(items[i].c_str()) + ";";
    hierarchy += BuiltUpCode(code);
    dbCursor<DbAdministrative> found;
    const int n = found.select(dbQuery("m_officialCodeHierarchy=", hierarchy));
    if (n > 1)
        AssertionFailed(kDefaultSource, 197);
    // No match is an ordinary outcome and is not reported; the result stays null.
    if (n != 1)
        return false;
    // The result is set before the names are compared, so it can be filled even when the answer is
    // false. Callers must go by the answer, not by the reference.
    result = found.currentRef();
    std::string own, theirs;
    return FirstName(area, own) && FirstName(*found.get(), theirs) && own == theirs;
}

void DefaultAdminPostProcessorFDNT::MergeOrder8WithBuiltUp(const dbReference<DbAdministrative>& order8Ref)
{
    DbAdministrative order8;
    if (!load(order8Ref, order8))
        return;
    AdminRef builtUpRef;
    DbAdministrative builtUp;
    // At the order-8 area's own level the built-up area takes over the centre unconditionally,
    // unlike in the child cases below.
    if (FindBuiltUpAdministrative(order8, builtUpRef, 0) && load(builtUpRef, builtUp)) {
        AddAlternativeAdministratives(builtUpRef, builtUp, UnitsOf(order8Ref, order8));
        TakeCentre(builtUp, order8);
        order8.m_isAnonymouse = true;
        update(order8Ref, order8);
        update(builtUpRef, builtUp);
        return;
    }
    std::string order8Name;
    FirstName(order8, order8Name);
    const std::vector<AdminRef> children(order8.m_childs.begin(), order8.m_childs.end());
    for (const AdminRef& childRef : children) {
        DbAdministrative child;
        // Children with a negative code are skipped up front, since the search would report them
        // as errors.
        if (!load(childRef, child) || child.HasNegativeOfficialCode())
            continue;
        if (!FindBuiltUpAdministrative(child, builtUpRef, 1) || !load(builtUpRef, builtUp))
            continue;
        std::string builtUpName;
        FirstName(builtUp, builtUpName);
        // The search has already shown that child and built-up area share a name, so equality here
        // means all three do. An order-8 area without a name never matches.
        if (!order8Name.empty() && order8Name == builtUpName) {
            AddAlternativeAdministratives(builtUpRef, builtUp, UnitsOf(order8Ref, order8));
            // A valid centre of the built-up area wins here; the order-8 centre only fills a gap.
            if (!builtUp.m_cityCenterValid)
                TakeCentre(builtUp, order8);
            order8.m_isAnonymouse = true;
            child.m_isAnonymouse = true;
            update(order8Ref, order8);
            update(builtUpRef, builtUp);
            update(childRef, child);
            // The whole order-8 area is now merged, and its units include more than this child's,
            // so the remaining children are left alone.
            return;
        }
        XLogger::Instance()->Log(XLOG_PROGRESS, "Merging only BuiltUp");
        // Only the child's units move and only the child becomes anonymous. The order-8 area stays
        // visible, and the loop goes on, so several children can each be merged with their own
        // built-up area.
        AddAlternativeAdministratives(builtUpRef, builtUp, UnitsOf(childRef, child));
        child.m_isAnonymouse = true;
        if (!builtUp.m_cityCenterValid)
            TakeCentre(builtUp, child);
        update(childRef, child);
        update(builtUpRef, builtUp);
    }
}
