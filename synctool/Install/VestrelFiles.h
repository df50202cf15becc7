// The pieces of the Vestrel installer: the runs of the two map compilers the tool carries, and
// the edits of the device's category files.
//
// The device keeps its categories in three kinds of file:
//   poi.cfg   INI text: "[PoiCategories]" PoiCategory_<code>=<table>, and a section [<table>]
//             with SearchRadius=30000, Visibility=1 and QvfName=<table>.qvf; Ostrevo
//   poi.pc    XML text: one <type> block per category directly after the first "<types>"
//   QN.PoiLayer.<language>.resource   CR LF lines "PoiLayer<table>" TAB "<table>", ten languages
// A category is the tool's own when its code is 9000 or more and its SearchRadius holds "; 30km"
// or its QvfName "; Ostrevo"; no other category is ever touched.
#pragma once

#include <string>
#include <vector>

class RapiLibrary;

namespace SyncTool {

class DeviceInstaller;

// The compilers carried as resources of type "Binary".
namespace VestrelResources {
inline constexpr const char* kType = "Binary";
inline constexpr int kGuiCompiler = 173;     // QVFCreatorApp, maps of format 32 (version 5 devices)
inline constexpr int kConsoleCompiler = 174; // QVFCreatorCustomerApp (version 6 devices)
} // namespace VestrelResources

// The language codes of the layer files, in the order they are fetched and uploaded.
const std::vector<std::string>& VestrelLayerLanguages();

// Every ".csv" of folder (with a trailing '/') is converted by the compiler at `program`, run in
// the file's folder: the GUI compiler with "NAME.csv NAME.qvf NAME.txt" (and QT_QPA_PLATFORM=
// offscreen), the console compiler with -i FOLDER/NAME.csv -o FOLDER/NAME.qvf -w 0. The shipped
// country table "util/CountryCode.csv" of the program folder is copied beside the compiler first.
// The progress window shows "Konvertiere\n" + NAME. False when there is no ".csv" file, or when a
// compiler could not be started (the files after it are not converted). A run that ends with
// a status other than 0 or leaves no map puts NAME into *failed (when given) and leaves no
// NAME.qvf behind.
bool ConvertCsvWithGuiCompiler(const std::string& folder, const std::string& program,
                               std::vector<std::string>* failed = nullptr);
bool ConvertCsvWithConsoleCompiler(const std::string& folder, const std::string& program,
                                   std::vector<std::string>* failed = nullptr);

// The whole file, or "error" when it cannot be opened or holds no bytes.
std::string ReadLocalFileToString(const std::string& path);
// Create or replace the file with the bytes, through a temporary file renamed into place.
bool WriteStringToFile(const std::string& text, const std::string& path);
bool WriteBufferToFile(const char* bytes, size_t length, const std::string& path);

// Layer texts ("error" stands for a file that could not be read and is left alone).
// Removes every line holding "PoiLayer" + name + TAB + name; the lines left (trimmed, empty ones
// dropped; CR LF, LF and CR all end a line) are written back each with CR LF.
void RemoveLayerLine(std::string& text, const std::string& name);
void AppendLayerLine(std::string& text, const std::string& name);
// Writes the text as UTF-8 to localPath and copies that to the device; true without doing
// anything for "error".
bool UploadLayerFile(const std::string& text, const std::string& localPath, const std::string& devicePath,
                     RapiLibrary& installer);

// The poi.pc block of a category (the name escaped for XML).
std::string VestrelCategoryBlock(const std::string& code, const std::string& name);
// A table name the device files and the compilers can hold: not empty, no blank at either end,
// no control character and none of [ ] = ; , " * ? < > | : / \ , neither "." nor ".." nor
// "PoiCategories" (the name of the index section of poi.cfg).
bool InstallableTableName(const std::string& name);
// A type code the tool writes: decimal digits only, 9000 or more.
bool InstallableTypeCode(const std::string& code);
// A name read from the device that may name files there: one path component, not "." or "..",
// without control characters, wildcards or drive colon.
bool SafeDeviceComponent(const std::string& name);

} // namespace SyncTool
