#ifndef CONFIGURATION_DATAROOTS_H
#define CONFIGURATION_DATAROOTS_H

// Where the built-in data of the run configuration lies: TMC location tables, phoneme files,
// postal-code products, the hotel and public-transport files and the permanent-ID store
// configuration files. Each location is an installation setting in the settings store under
// the key "Software\Tolvane\QVFCreator\Paths"; a relative value is taken relative to the value
// "DataRoot" (default: empty, that is the working folder). Nothing points to a network share
// unless an installation says so.
//
// Paths keep the backslashes of the built-in data; Platform::NativePath converts them where a
// file is opened.

#include <string>

namespace DataRoots {

// Settings key and value names.
extern const char* const kSettingsKey;            // "Software\Tolvane\QVFCreator\Paths"
extern const char* const kDataRoot;               // "DataRoot", default ""
extern const char* const kTmcDataRoot;            // "TmcDataRoot", default "work\Celdrith\"
extern const char* const kBorderDbFolder;         // "BorderDbFolder", default "work\Celdrith\BorderDB\"
extern const char* const kBorderDbFallbackFolder; // default "fallback\work\Celdrith\BorderDB\"
extern const char* const kPhonemDataRoot;         // default "extern\Navteq\2007Q1\MapVoiceData\"
extern const char* const kPostalCodeFolder;       // default "extern\Navteq\2006Q4\Europe\PostalCodes\"
extern const char* const kHotelPropertyFile;      // default "extern\Innvia\properties.xml"
extern const char* const kPublicTrafficFile;      // default "extern\Vestrel\publictraffic.xml"

// The data root with a trailing separator (or empty).
std::string DataRoot();
// The setting's value (or its built-in default), resolved against the data root.
std::string Resolve(const char* valueName);
// A path as a setting gives it: an absolute one as it stands, a relative one below the data root.
std::string ResolvePath(const std::string& path);
// Starts with a separator or a drive ("c:").
bool IsAbsolutePath(const std::string& path);
// The built-in default of a value name (relative to the data root); empty for unknown names.
std::string DefaultOf(const char* valueName);

} // namespace DataRoots

#endif
