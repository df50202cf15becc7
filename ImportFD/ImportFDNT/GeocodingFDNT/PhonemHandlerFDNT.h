// The name writer and the phoneme sub-handler of the Navteq flavour.
//
// NameWriterFDNT is the format-independent name writer unchanged.
//
// PhonemHandlerFDNT::Run gives the names already written (DbString) their pronunciations: for
// every country of the world, in order, it reads the phoneme files the configuration lists for
// the country's id. A phoneme file is 8-bit text, lines ending in LF or CR LF and read whole,
// whatever their length; line 1 is a header. Every further line has six TAB-separated fields:
//   0 "99" ends the data; 2 the name text; 3 the phoneme; 4 the GDF language code; 5 "Y" to use
//   the line.
// A used line gives one DbPhonemData, shared by every DbString of that text, language and
// country, when there is at least one. A line of another field count ends the file with "Parse
// Error" and, on the console, "Warning: The phoneme file %s line %d has %d fields, not 6; the rest
// of the file is not read."; a file that cannot be opened is logged ("Error: Could not open file!") and skipped, but
// when the run's settings named the phoneme files (ClusterDbConfig::m_phonemFilesNamed) it also
// gets "ERROR: The phoneme file %s cannot be opened!" (before the other line) and the run fails
// once every file was tried.
// Each file ends with "%d Phonem Data of %d assigned" (records made, lines counted from 1 for the
// header).
#pragma once

#include <cstdint>

#include "Import/GeocodingFI/NameWriterFI.h"
#include "Import/GeocodingFI/PhonemHandlerFI.h"
#include "VyCommon/Strings/VyString.h"

class NameWriterFDNT : public NameWriterFI {
public:
    ~NameWriterFDNT() override;
};

class PhonemHandlerFDNT : public PhonemHandlerFI {
public:
    PhonemHandlerFDNT() = default;
    ~PhonemHandlerFDNT() override;

    void Run() override;
    // False when the file cannot be opened (a required file is then named in an "ERROR:" line).
    bool ReadPhonemFile(const VyString& path, uint8_t countryCode, bool required = false);
};
