/*
 * Base answers of the Navteq address-index flags, streets indexed on order 8; CountrySettingsFDNT
 * overrides all three by country.
 */
#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDNT/RegionalSettingsFDNT.h"

RegionalSettingsFDNT::~RegionalSettingsFDNT() = default;

bool RegionalSettingsFDNT::AreBuiltUpAreasCities() const
{
    return false;
}

bool RegionalSettingsFDNT::HasStreetIndexOnOrder8() const
{
    return true;
}

bool RegionalSettingsFDNT::HasStreetIndexOnBuiltUp() const
{
    return false;
}
