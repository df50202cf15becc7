#include "QVFCreatorCustomerApp/CustomerApp.h"

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <set>
#include <unistd.h>

#include "Configuration/AppConfig.h"
#include "Configuration/POICsv/CsvHandler.h"
#include "Configuration/QVFCreator.h"
#include "Configuration/RunSettings.h"
#include "DatabaseInterface/PermStorImpl/Db2Objects/Db2Store.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Import/TmcFI/TMCHandlerFI.h"
#include "Platform/Platform.h"
#include "Platform/SettingsStore.h"
#include "Platform/TargetPath.h"
#include "VyCommon/XLogger.h"

namespace {

const char* const kSwitches[] = {"-i", "-o", "-w", "-vs", "-v", "-ma", "-mi", "-mt", "-g"};

bool EqualsNoCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        char ca = a[i];
        char cb = b[i];
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb)
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

void User(const char* format, ...) __attribute__((format(printf, 1, 2)));
void User(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    XLogger::Instance()->LogV(XLOG_USER, format, args);
    va_end(args);
}

} // namespace

CustomerApp::CustomerApp(const std::vector<std::string>& args, const std::string& clusterDbPath)
    : m_args(args), m_clusterDbPath(clusterDbPath)
{
    User("QVFCreatorCustomerApp version: %d.%d", kVersionMajor, kVersionMinor);
    User("Supported QVF version: %d", kSupportedQvfVersion);
    for (const std::string& a : m_args) {
        if (EqualsNoCase(a, "-i"))
            m_inputRequested = true;
    }
    ParseInputSpec();
    ParseCommandLine();
    m_creator = std::make_unique<QVFCreator>();
    m_config = std::make_unique<AppConfig>();
}

CustomerApp::~CustomerApp() = default;

int CustomerApp::GetSwitchIndex(const std::string& text)
{
    for (int i = 0; i < static_cast<int>(sizeof(kSwitches) / sizeof(kSwitches[0])); ++i) {
        if (EqualsNoCase(text, kSwitches[i]))
            return i;
    }
    return -1;
}

const std::string* CustomerApp::FindSwitch(const std::string& text) const
{
    auto it = m_switches.find(text);
    return it == m_switches.end() ? nullptr : &it->second;
}

bool CustomerApp::CanOpenForReading(const std::string& fileName)
{
    if (fileName.empty())
        return false;
    // Only a regular file is an input: a folder, a FIFO (whose open would block) or a device
    // counts as missing.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

std::string CustomerApp::UnreadableReason(const std::string& fileName)
{
    if (fileName.empty())
        return "no file name given";
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::strerror(errno);
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular ? "readable" : "not a regular file";
}

std::string CustomerApp::TargetFileName() const
{
    const std::string* out = FindSwitch("-o");
    return out ? *out : std::string("content.qvf");
}

bool CustomerApp::CheckTarget() const
{
    std::vector<std::string> inputs;
    for (int i = 0; i < m_inputFiles.GetSize(); ++i)
        inputs.push_back(Platform::NativePath(m_inputFiles[i].m_fileName.ToUtf8()));
    // The settings file, and what a GDF run reads beside the database: the postal-code, hotel,
    // public-transport and phoneme files, the files of the TMC location tables the catalogue
    // names, and the permanent-ID stores with their configuration files (the map would replace a
    // store whole).
    inputs.push_back(SettingsStore::Instance().FilePath());
    if (const std::string* gdf = GdfDatabase()) {
        inputs.push_back(Platform::NativePath(*gdf));
        const ClusterDbConfig& cluster = m_config->GetClusterDbConfig();
        for (const MrString* file : {&cluster.m_postalCodeFileNL, &cluster.m_postalCodeFileUK,
                                     &cluster.m_postalCodeFileNI, &cluster.m_hotelPropertyFile,
                                     &cluster.m_publicTransportFile})
            inputs.push_back(Platform::NativePath(file->ToUtf8()));
        for (int country = 0; country < 256; ++country) {
            VyArray<VyString> files;
            if (cluster.GetPhonemFiles(uint8_t(country), files))
                for (const VyString& file : files)
                    inputs.push_back(Platform::NativePath(file.c_str()));
        }
        std::set<std::string> tmcFolders;
        cluster.ForEachLocationTable(
            [&](const CountryCodeElement&, const MrString& folder) { tmcFolders.insert(folder.ToUtf8()); });
        for (const std::string& folder : tmcFolders)
            for (const char* file : TMCHandlerFI::kTableFiles)
                inputs.push_back(Platform::NativePath(folder + file));
        for (int i = 0; i < AppConfig::kBorderDbConfigCount; ++i) {
            const std::string config = Platform::NativePath(m_config->GetBorderDbConfigFile(i).ToUtf8());
            inputs.push_back(config);
            Db2StoreAddress store;
            std::string ignored;
            if (Db2ParseStoreConfig(config, &store, &ignored) && !store.m_sqlitePath.empty())
                inputs.push_back(store.m_sqlitePath);
        }
    }
    // A name that is empty or ends in a folder separator names no file: the run would make the
    // map and the folder and then fail to put the map there.
    const std::string target = Platform::NativePath(TargetFileName());
    if (target.empty()) {
        User("ERROR: The target file name is empty!");
        return false;
    }
    if (target.back() == '/') {
        User("ERROR: The target %s names a folder, not a file!", TargetFileName().c_str());
        return false;
    }
    std::string error;
    if (!TargetPath::CheckWritable(target, "target", inputs, error)) {
        User("%s", error.c_str());
        return false;
    }
    return true;
}

int CustomerApp::CountCommas(const std::string& text)
{
    int n = 0;
    for (char c : text)
        n += c == ',';
    return n;
}

int32_t CustomerApp::ToInt(const char* text)
{
    errno = 0;
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

namespace {
// The -mt number: decimal, or hexadecimal after exactly "0x".
unsigned long long MasterTypeNumber(const std::string& text)
{
    return std::strtoull(text.c_str(), nullptr, CustomerApp::IsHexPrefix(text) ? 16 : 10);
}
} // namespace

uint32_t CustomerApp::MasterTypeFromText(const std::string& text)
{
    return (static_cast<uint32_t>(MasterTypeNumber(text)) << 16) | 0xFFFFu;
}

std::string CustomerApp::HeaderSwitchError() const
{
    struct Limit {
        const char* lowerCaseSwitch;
        const char* what;
        int64_t max;
    };
    // The header fields are 8 and 16 bits wide; a larger number would be cut to its low bits.
    static const Limit kLimits[] = {
        {"-w", "the world region", 0xFF},
        {"-ma", "the major content version", 0xFFFF},
        {"-mi", "the minor content version", 0xFFFF},
    };
    for (const Limit& limit : kLimits) {
        const std::string* text = FindSwitch(limit.lowerCaseSwitch);
        if (text == nullptr)
            continue;
        const int32_t value = ToInt(text->c_str());
        if (value < 0 || value > limit.max)
            return "ERROR: Switch " + std::string(limit.lowerCaseSwitch) + " " + *text + ": " + limit.what +
                   " is a number from 0 to " + std::to_string(limit.max) + "!";
    }
    if (const std::string* mt = FindSwitch("-mt")) {
        // The master type is stored shifted by 16 bits: only 16 bits of it fit (a negative
        // number reads as a huge one).
        if (MasterTypeNumber(*mt) > 0xFFFFu)
            return "ERROR: Switch -mt " + *mt + ": the master type is a number from 0 to 65535 (0x0 to 0xFFFF)!";
    }
    return std::string();
}

void CustomerApp::ParseInputSpec()
{
    const size_t n = m_args.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        if (!EqualsNoCase(m_args[i], "-i"))
            continue;
        std::string spec = m_args[i + 1];
        const int commas = CountCommas(spec);
        const size_t p1 = spec.find(',');
        if (commas == 0)
            spec += ",0,0";
        else if (commas == 1)
            spec = spec.substr(0, p1) + ",0,0"; // a type without a country code is dropped
        if (CountCommas(spec) != 2) {
            User("Error in Type or CountryCode");
            continue;
        }
        const size_t first = spec.find(',');
        const std::string fileName = spec.substr(0, first);
        if (!CanOpenForReading(fileName)) {
            User("File not found!\n");
            User("Input file: %s (%s)", fileName.c_str(), UnreadableReason(fileName).c_str());
            continue;
        }
        const size_t second = spec.find(',', first + 1);
        int32_t type = 0;
        if (second == first + 1)
            User("Wrong type, using default value %s from now on.", "0");
        else
            type = ToInt(spec.c_str() + first + 1); // stops at the second comma
        int32_t country = 0;
        if (second + 1 >= spec.size())
            User("Wrong country code, using default value %s from now on.", "0");
        else
            country = ToInt(spec.c_str() + second + 1);
        if (static_cast<uint32_t>(type) > 0x10000u || country < 0 || country > 255) {
            User("Wrong type or country code, using default value %s (type) and %s (country code)  from now on.", "0",
                 "0");
            type = 0;
            country = 0;
        }
        ImportFileSettings settings(MrString::FromUtf8(fileName, MrString::Wide));
        settings.m_type = static_cast<uint32_t>(type);
        settings.m_countryCode = static_cast<uint32_t>(country);
        m_inputFiles.Add(settings);
    }
}

void CustomerApp::ParseCommandLine()
{
    const size_t n = m_args.size();
    for (size_t i = 0; i < n; ++i) {
        const std::string& arg = m_args[i];
        if (!IsSwitch(arg))
            continue;
        if (i + 1 == n || IsSwitch(m_args[i + 1])) {
            // Switches further right are not read.
            User("\nThe parameter for switch \"%s\" was not found!\n", arg.c_str());
            return;
        }
        if (GetSwitchIndex(arg) < 0) {
            User("Fatal error: unknown switch %s\n", arg.c_str());
            continue;
        }
        m_switches[arg] = m_args[i + 1];
    }
}

int32_t CustomerApp::SwitchNumber(const char* lowerCaseSwitch) const
{
    const std::string* v = FindSwitch(lowerCaseSwitch);
    return v ? ToInt(v->c_str()) : 0;
}

const std::string* CustomerApp::GdfDatabase() const
{
    const std::string* gdf = FindSwitch("-g");
    return gdf != nullptr && CanOpenForReading(*gdf) ? gdf : nullptr;
}

void CustomerApp::Configure()
{
    const std::string* gdf = GdfDatabase();
    if (m_inputFiles.GetSize() == 0 && gdf == nullptr)
        return;
    AppConfig& config = *m_config;
    ClusterDbConfig& cluster = config.GetClusterDbConfig();
    ExportConfig& exp = config.GetExportConfig();
    // POIs come from the files of -i and, with -g, from the GDF database; both go into one map.
    const bool pois = m_inputFiles.GetSize() != 0 || gdf != nullptr;

    config.SetClusterDBFileName(MrString::FromUtf8(m_clusterDbPath, MrString::Wide));
    // A GDF database adds every import step that is built and the blocks they feed. Its road
    // network is built in one transaction of the cluster database: the page cache gets its block.
    if (gdf != nullptr) {
        cluster.SetGdfDatabaseName(MrString::FromUtf8(*gdf, MrString::Wide));
        ProDatabase::ReservePageCache();
    }
    cluster.routing_guidance = gdf != nullptr;
    // The road names, house numbers and streets of a GDF database come with its geocoding import.
    cluster.geocoding = gdf != nullptr;
    cluster.geocoding_hierarchy = gdf != nullptr;
    cluster.map = gdf != nullptr;
    cluster.m_mapFromGdf = gdf != nullptr;
    // -g asks for every import that is built: one the data's flavour lacks is left out.
    cluster.m_leaveOutMissingImports = gdf != nullptr;
    cluster.tmc = gdf != nullptr;
    cluster.poi = pois;
    cluster.m_importGdfPois = gdf != nullptr;
    cluster.global_elements = true;
    config.ExportQVF = true;

    const MrString target = MrString::FromUtf8(TargetFileName(), MrString::Wide);
    exp.SetOutputFile(target);
    exp.SetOutputFolder(target);

    exp.routing_guidance = gdf != nullptr;
    exp.roadnames = gdf != nullptr;
    // The geocoding block comes with the geocoding import (left out with it, see QVFCreator).
    exp.geocoding = gdf != nullptr;
    // The TMC part of the geocoding block: the location tables the TMC import loaded.
    exp.tmc = gdf != nullptr;
    exp.map = gdf != nullptr;
    exp.poi = pois;
    exp.uk_tmc = false;

    exp.m_worldRegion = SwitchNumber("-w");
    exp.m_majorContentVersion = SwitchNumber("-ma");
    exp.m_minorContentVersion = SwitchNumber("-mi");
    const std::string* mt = FindSwitch("-mt");
    exp.m_masterType = mt ? MasterTypeFromText(*mt) : 0;

    exp.action = 2;
    cluster.SetImportFiles(m_inputFiles);
    // What a GDF run reads beside the database (postal-code and phoneme files) and the export
    // switches without a command-line switch come from the settings file.
    const SettingsStore& store = SettingsStore::Instance();
    if (gdf != nullptr && !store.ReadError().empty())
        m_settingsError = "ERROR: The settings file " + store.FilePath() + " " + store.ReadError() + "!";
    else if (gdf != nullptr && !RunSettings::Apply(store, config, m_settingsError))
        m_settingsError = "ERROR: Setting " + m_settingsError + " in " + store.FilePath() + "!";
    m_creator->SetConfig(m_config.get());
}

uint32_t CustomerApp::Validate(bool standardOnly, const std::string& fileName)
{
    const MrString name = MrString::FromUtf8(fileName, MrString::Wide);
    StdCsvHandler standard;
    uint32_t code = standard.Validate(name);
    User("File %s", fileName.c_str());
    if (code == 0) {
        User("Validation OK!");
        return 0;
    }
    User("Validation Failed!");
    if (standardOnly)
        return code;
    NonStdCsvHandler other;
    code = other.Validate(name);
    User(code == 0 ? "Validation OK!" : "Validation Failed!");
    return code;
}

uint32_t CustomerApp::Execute()
{
    if (const std::string* gdf = FindSwitch("-g"); gdf != nullptr && GdfDatabase() == nullptr) {
        User("File not found!\n");
        User("GDF database: %s (%s)", gdf->c_str(), UnreadableReason(*gdf).c_str());
        PrintUsage();
        return kRunFailed;
    }
    // A header switch the map file cannot hold, or a setting that cannot be used, fails the run
    // before anything is read.
    for (const std::string& error : {HeaderSwitchError(), m_settingsError}) {
        if (!error.empty()) {
            User("%s", error.c_str());
            User("Internal Error occured!");
            return kRunFailed;
        }
    }
    if (m_inputFiles.GetSize() != 0 || GdfDatabase() != nullptr) {
        // A target that cannot take the map is refused before anything is read.
        XLogger::Instance()->RememberFirstError(true);
        const bool ok = CheckTarget() && !m_clusterDbPath.empty() && m_creator->Run();
        if (!ok) {
            // The console shows only user lines: the line that made the run fail comes too.
            std::string cause;
            bool shown = false;
            if (XLogger::Instance()->FirstError(cause, shown) && !shown) {
                User("%s", cause.c_str());
                // The line that names the file of a message that names none.
                std::string detail;
                if (XLogger::Instance()->FirstErrorDetail(detail))
                    User("%s", detail.c_str());
            }
            // An error the run went on after may come first: the last one not shown is told
            // too, as the run may have failed at it.
            std::string last;
            if (XLogger::Instance()->LastHiddenError(last))
                User("%s", last.c_str());
        }
        XLogger::Instance()->RememberFirstError(false);
        if (!ok) {
            User("Internal Error occured!");
            return kRunFailed;
        }
        return kRunOk;
    }
    if (const std::string* vs = FindSwitch("-vs"))
        return Validate(true, *vs);
    if (const std::string* v = FindSwitch("-v"))
        return Validate(false, *v);
    PrintUsage();
    // Asked to compile, compiled nothing: that is no success.
    return m_inputRequested ? kRunFailed : kRunOk;
}

void CustomerApp::PrintUsage()
{
    static const char* const kLines[] = {
        "Creates a quantised vector format (QVF) file from one or more input files. \n",
        "QVFCreatorCustomerApp [-i source[,type[,country code]]] | [-vs source| -v source] [-o target] [-w "
        "worldregion] "
        "[-ma majorversion] [-mi minorversion] [-mt mastertype]\n",
        "\tsource        source file to read (e.g. input.csv)",
        "\ttype          POI type to use if no type is specified",
        "                      in the source file. Only for non ORV CSV file, ",
        "                      see documentation",
        "\tcountry code  Only for non ORVA CSV file, see documentation",
        "\tworld region  The world region to be set in the QVF, see documentation",
        "\ttarget        The resulting QVF (e.g. output.qvf)",
        "\t-i            Use this input file to create a QVF",
        "\t-g            Use this GDF database to create a QVF",
        "\t-o            Specifies the target file",
        "\t-v            Validate input file, which may be of any format",
        "\t-vs           Validate input file, which is a standard ORV CSV file",
        "\t-w            Set this world region in the QVF\n",
        "\t-ma          Set this major content version in the QVF\n",
        "\t-mi          Set this minor content version in the QVF\n",
        "\t-mt          Set this master type in the QVF\n",
        "Examples:\n",
        "QVFCreatorCustomerApp -i c:\\folder\\speedcams.csv -o c:\\folder\\speedcams.qvf -w 0",
        "QVFCreatorCustomerApp -v c:\\folder\\speedcams.csv",
        ("QVFCreatorCustomerApp -i c:\\folder\\speedcams.asc,400,49 -o c:\\folder\\speedcams.qvf -w 0 -ma 2007 -mi 4 "
         "-mt 304"),
    };
    for (const char* line : kLines)
        XLogger::Instance()->Log(XLOG_USER, "%s", line);
}

int ProcessExitStatus(uint32_t code)
{
    return static_cast<int>(code >> 28);
}

std::string ResultCodeLine(uint32_t code)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "Exit code: 0x%08X", code);
    return buf;
}
