// The regional settings manager of TeleAtlas runs: the default object and the 34 countries, each
// with its TeleAtlas part (see RegionalSettingsManagerFI.h).
#pragma once

#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDTA/RegionalSettingsFDTA.h"
#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFlavourManager.h"

class RegionalSettingsManagerFDTA
    : public RegionalSettingsFlavourManager<RegionalSettingsFDTA, DefaultRegionalSettingsFDTA, CountrySettingsFDTA> {
public:
    // Built on the first call, destroyed at exit.
    static RegionalSettingsManagerFDTA& Instance();

private:
    RegionalSettingsManagerFDTA() = default;
};
