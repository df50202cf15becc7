#pragma once
// One POI input file of the command line (-i name[,type[,country code]]).

#include <cstdint>

#include "VyCommon/MrString.h"

class ImportFileSettings {
public:
    ImportFileSettings() = default;
    explicit ImportFileSettings(const MrString& fileName) : m_fileName(fileName) {}
    virtual ~ImportFileSettings() = default;
    ImportFileSettings(const ImportFileSettings&) = default;
    ImportFileSettings& operator=(const ImportFileSettings&) = default;

    MrString m_fileName;
    uint32_t m_type = 0;        // POI type, 0..65536 on the command line
    uint32_t m_countryCode = 0; // internal country code, 0..255
};
