/*
 * Holds the TeleAtlas choices that the shared map element selection asks for: area classes,
 * regional settings and the test for class 7170.
 */
#include "ImportFD/ImportFDTA/MapDrawingFDTA/MapElementProviderFDTA.h"

#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDTA/RegionalSettingsManagerFDTA.h"
#include "VyCommon/XLogger.h"

const int32_t MapFlavourFDTA::kAreaClassTable[] = {4310, -1, -1,   3110, 9715, 7120, 7180, 7170,
                                                   -1,   -1, 9732, 9776, 7110, 9710, -1,   -1};
// The size is taken here because the header declares the array without a bound, where sizeof could
// not work.
const uint32_t MapFlavourFDTA::kAreaClassTableSize = sizeof kAreaClassTable / sizeof kAreaClassTable[0];

const RegionalSettingsFI& MapFlavourFDTA::Settings(const char* isoCountryCode)
{
    return RegionalSettingsManagerFDTA::Instance().GetSettings(isoCountryCode);
}

// The result tells whether the class was decided here; accept is written only then. PT 1 gives
// true with accept true, PT 2 gives true with accept false.
bool MapFlavourFDTA::AcceptOther(Area& area, const DbAreaFeature& record, bool& accept)
{
    if (record.m_featureClassCode != 7170)
        return false;
    ValidInt& pt = area.GetAttributePT();
    if (!pt.IsValid()) {
        XLogger::Instance()->Log(0x10000080, "Warning: Area %u of class 7170 has no attribute PT.",
                                 uint32_t(record.m_combinedAreaFeatureId));
        accept = false;
        return true;
    }
    accept = pt.Value() == 1;
    return true;
}

void MapElementProviderFDTA::GetPointFeatures(uint32_t, PointFeatureList&)
{
    // TeleAtlas data give no map points.
}
