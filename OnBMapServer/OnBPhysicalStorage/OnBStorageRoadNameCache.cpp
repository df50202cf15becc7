/*
 * Picks a constant row of six priorities by country code and reads single entries from it.
 * Countries with the same scheme share a row, and the rows last as long as the program, so callers
 * may keep the pointer but must not free it.
 */
#include "OnBMapServer/OnBPhysicalStorage/OnBStorageRoadNameCache.h"

#include "Tailor/AssertionHandler.h"

namespace {

const uint8_t kCzech[6] = {2, 1, 3, 4, 5, 0};
const uint8_t kSlovakSpain[6] = {1, 2, 3, 4, 5, 0};
const uint8_t kFranceItalyAustria[6] = {4, 1, 2, 3, 0, 0};
const uint8_t kNetherlandsBritain[6] = {3, 1, 2, 0, 0, 0};
const uint8_t kThreeTypes[6] = {1, 2, 3, 0, 0, 0};
// Type 1 is not used here, type 2 wins with 1 and type 3 comes next with 2.
const uint8_t kGermany[6] = {0, 1, 2, 0, 0, 0};
const uint8_t kPortugal[6] = {1, 2, 3, 4, 5, 6};
const uint8_t kFinland[6] = {1, 2, 3, 4, 0, 0};

// Lists the codes that get the default row without a report; a code missing both here and in the
// switch below raises the assertion.
bool IsDefaultRowCountry(int32_t code)
{
    switch (code) {
    case 0:
    case 10:
    case 12:
    case 15:
    case 16:
    case 17:
    case 18:
    case 20:
    case 27:
    case 30:
    case 50:
    case 53:
    case 54:
    case 55:
    case 56:
    case 57:
    case 60:
    case 65:
    case 66:
    case 81:
    case 87:
    case 89:
    case 90:
    case 98:
    case 102:
    case 202:
        return true;
    default:
        return code >= 210 && code <= 220;
    }
}

} // namespace

const uint8_t* OnBStorageRoadNameCache::GetNameTypePriorities(int32_t countryCode)
{
    switch (countryCode) {
    case 1:
        return kCzech;
    case 2:
    case 34:
        return kSlovakSpain;
    case 7:
    case 33:
    case 39:
    case 43:
    case 93:
    case 96:
        return kFranceItalyAustria;
    case 31:
    case 36:
    case 41:
    case 44:
    case 75:
        return kNetherlandsBritain;
    case 11:
    case 13:
    case 14:
    case 32:
    case 40:
    case 45:
    case 46:
    case 47:
    case 48:
    case 59:
    case 85:
    case 86:
    case 100:
    case 200:
        return kThreeTypes;
    case 49:
        return kGermany;
    case 51:
        return kPortugal;
    case 52:
    case 58:
    case 62:
        return kFinland;
    default:
        break;
    }
    if (!IsDefaultRowCountry(countryCode))
        AssertionFailed("OnBStorageRoadNameCache", 360);
    return kThreeTypes;
}

uint8_t OnBStorageRoadNameCache::GetNameTypePriority(int32_t countryCode, int type)
{
    // The row is fetched before the type is checked, so an unknown country is reported even when
    // the type is out of range.
    const uint8_t* row = GetNameTypePriorities(countryCode);
    if (type < 1 || type > 6)
        return 0;
    return row[type - 1];
}
