#ifndef CONFIGURATION_RUNSETTINGS_H
#define CONFIGURATION_RUNSETTINGS_H

// Settings of a console run that the command line has no switch for, read from the settings
// store (Platform/SettingsStore.h) by runs that compile a GDF database. A missing value keeps
// the built-in default; a value present replaces it.
//
//   [Software\Tolvane\QVFCreator\ClusterDbConfig]
//   use_postal_codes_NL=dword:1       read the Dutch postal-code file in the Navteq geocoding
//   PostalCodeFileNL=sz:FILE          the Dutch postal-code file
//   use_postal_codes_UK=dword:1       read the two British postal-code files
//   PostalCodeFileGB=sz:FILE          the Great Britain postal-code file
//   PostalCodeFileNI=sz:FILE          the Northern Ireland postal-code file
//   phonemes=dword:0                  the phoneme import of the geocoding (on by default)
//
//   [Software\Tolvane\QVFCreator\ClusterDbConfig\PhonemFiles]
//   31=sz:FILE[;FILE...]              the phoneme files of a country (its internal country id),
//                                     in place of the built-in list; each file of such a list
//                                     must open, or the geocoding step fails naming it
//
//   [Software\Tolvane\QVFCreator\ExportConfig]
//   ExtendedZipsOfGreatBritain=dword:1  the extended postal codes of Great Britain in its zip index
//
// A relative postal-code file is taken below the data root (Configuration/DataRoots.h), a relative
// phoneme file below the phoneme data root; paths keep backslashes or slashes as given.

#include <string>

class AppConfig;
class SettingsStore;

namespace RunSettings {

extern const char* const kClusterDbKey;  // "Software\Tolvane\QVFCreator\ClusterDbConfig"
extern const char* const kPhonemFilesKey; // kClusterDbKey + "\PhonemFiles"
extern const char* const kExportKey;      // "Software\Tolvane\QVFCreator\ExportConfig"

// Applies the values the store holds. False, with the reason, when a value cannot be used (a
// switch that is no dword, a country id that is no number from 0 to 255, an empty file list);
// the values before it are applied.
bool Apply(const SettingsStore& store, AppConfig& config, std::string& reason);

} // namespace RunSettings

#endif
