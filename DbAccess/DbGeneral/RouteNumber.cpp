/*
 * Picks the route number that a country's name-type priorities favour and returns its text,
 * normalised for that country.
 */
#include "DbAccess/DbGeneral/RouteNumber.h"

#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBStorageRoadNameCache.h"

MrString PreferredRouteNumber(VyArrayExtL<RouteNumber>& routes, int countryCode,
                              const RegionalSettingsManagerFI& settings, unsigned char& type)
{
    type = 0;
    const uint8_t* row = OnBStorageRoadNameCache::GetNameTypePriorities(countryCode);
    int best = -1;
    uint8_t bestPriority = 0;
    for (int i = 0; i < routes.GetSize(); ++i) {
        const int routeType = routes[i].m_type;
        const uint8_t priority = routeType >= 1 && routeType <= 6 ? row[routeType - 1] : 0;
        // The smallest priority wins and the strict comparison keeps the earlier route on a tie:
        // priorities 3, 0, 2, 2 select index 2.
        if (priority != 0 && (best < 0 || priority < bestPriority)) {
            best = i;
            bestPriority = priority;
        }
    }
    if (best < 0)
        return MrString();
    type = static_cast<unsigned char>(routes[best].m_type & 0xFF);
    GDFName& number = routes[best].m_number;
    // An invalid name gives an empty text, yet type still reports the chosen route's type.
    MrString result = number.IsValid() ? MrString(number.GetText()) : MrString();
    settings.GetSettings(static_cast<unsigned long>(countryCode)).NormaliseRouteNumber(result, type);
    return result;
}
