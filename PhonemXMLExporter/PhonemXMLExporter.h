#pragma once
// The phoneme XML writer: one XML file per supported country (France, Great Britain, Germany,
// Austria, Italy, Spain) with the address hierarchy of a finished cluster database, for the
// speech side of a navigation system.
//
//     PhonemXMLExporter x;          // the cluster database is open and bound
//     bool ok = x.Run();            // false when a file could not be written
//
// The files are "<folder><country name>.xml" in ISO-8859-1, the texts of the cluster database
// byte for byte with the XML special characters escaped. The folder is the setting
// "PhonemXmlFolder" under "Software\Tolvane\QVFCreator\Paths"; without it, the share "Phonem"
// on the host of the setting "PhonemXmlHost" (default "fileserver"): "\\fileserver\Phonem\".

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "VyCommon/VyContainer/VyArray.h"

class DbAdministrative;
class DbSmallestUnit;
class DbString;

class PhonemXMLExporter {
public:
    PhonemXMLExporter() = default;
    virtual ~PhonemXMLExporter();
    PhonemXMLExporter(const PhonemXMLExporter&) = delete;
    PhonemXMLExporter& operator=(const PhonemXMLExporter&) = delete;

    // Writes the file of every supported country; true when all of them were written.
    bool Run();

    // The output folder with a trailing separator (from the settings).
    static std::string OutputFolder();
    // "&" -> "&amp;", "'" -> "&apos;", "<" -> "&lt;", ">" -> "&gt;", '"' -> "&quot;".
    static std::string EscapeXml(const std::string& text);
    // The export zone of the first routing edge of the first street (in unit order) that has one.
    static int32_t FindExportZone(const VyArrayExtL<dbReference<DbSmallestUnit>>& units);

private:
    typedef dbArray<dbReference<DbString>> Names;
    struct Keys {
        int32_t zone;
        uint16_t clusterId;
        uint16_t number;
    };
    // "<element NAME="first name"[ EXPORT_ZONE=.. CLUSTERID=.. ADMINNUMBER=..]>\n" + tail, then one
    // ALT_NAME line per further name.
    void WriteNames(const char* element, const Names& names, const Keys* keys, const char* tail = "");
    void WriteVersionInfo();
    void WriteAdministrative(const dbReference<DbAdministrative>& area, int depth);
    void WriteCity(const dbReference<DbAdministrative>& city);
    void WriteAlternativeAdministrative(const dbReference<DbAdministrative>& area);
    void WriteAreaCodes(const dbArray<dbReference<DbSmallestUnit>>& units);
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));

    FILE* m_file = nullptr;
};
