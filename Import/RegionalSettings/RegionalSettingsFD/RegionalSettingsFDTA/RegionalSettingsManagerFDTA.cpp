/*
 * Each call returns the same object, so its settings are shared.
 */
#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDTA/RegionalSettingsManagerFDTA.h"

RegionalSettingsManagerFDTA& RegionalSettingsManagerFDTA::Instance()
{
    static RegionalSettingsManagerFDTA manager;
    return manager;
}
