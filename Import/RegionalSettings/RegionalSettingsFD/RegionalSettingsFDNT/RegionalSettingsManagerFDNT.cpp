/*
 * A function-local static, so concurrent first calls still build one manager.
 */
#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDNT/RegionalSettingsManagerFDNT.h"

RegionalSettingsManagerFDNT& RegionalSettingsManagerFDNT::Instance()
{
    static RegionalSettingsManagerFDNT manager;
    return manager;
}
