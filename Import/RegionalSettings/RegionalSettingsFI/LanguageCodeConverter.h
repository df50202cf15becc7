// ISO 639-1 language codes ("de", "EN") to the on-board language codes of the map file.
//
//     uint8_t code = LanguageCodeConverter::Instance().Convert("de");   // 3
//
// A text that is not two characters long, or a code without entry, is reported through the
// assertion handler and answers 0 (no language). Internal language codes are converted by
// RegionalSettingsManagerFI::GetOnBLanguageCode.
#pragma once

#include <cstdint>

#include "VyCommon/VyContainer/VyMap.h"

class LanguageCodeConverter {
public:
    LanguageCodeConverter();
    LanguageCodeConverter(const LanguageCodeConverter&) = delete;
    LanguageCodeConverter& operator=(const LanguageCodeConverter&) = delete;
    virtual ~LanguageCodeConverter();

    // Built on first use, destroyed at exit.
    static LanguageCodeConverter& Instance();

    uint8_t Convert(const char* isoCode) const;

private:
    VyMap<const char*, const char*, unsigned long, unsigned long> m_codes{10};
};
