// The regional settings manager of Navteq runs: the default object and the 34 countries, each
// with its Navteq part (see RegionalSettingsManagerFI.h).
#pragma once

#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDNT/RegionalSettingsFDNT.h"
#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFlavourManager.h"

class RegionalSettingsManagerFDNT
    : public RegionalSettingsFlavourManager<RegionalSettingsFDNT, DefaultRegionalSettingsFDNT, CountrySettingsFDNT> {
public:
    // Built on the first call, destroyed at exit.
    static RegionalSettingsManagerFDNT& Instance();

private:
    RegionalSettingsManagerFDNT() = default;
};
