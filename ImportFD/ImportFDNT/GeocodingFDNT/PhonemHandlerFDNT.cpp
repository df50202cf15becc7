/*
 * Attaches pronunciations to name strings that are already in the database. Run walks the
 * countries of the world record and passes each configured file to ReadPhonemFile, which loads it
 * whole, cuts it into lines and updates the DbString records that match. The names must therefore
 * be written before this step. A file that cannot be opened never stops the others; it sets the
 * failure flag only when the settings named the files.
 */
#include "ImportFD/ImportFDNT/GeocodingFDNT/PhonemHandlerFDNT.h"

#include <memory>
#include <string>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbWorld.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbPhonemData.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/File.h"
#include "VyCommon/LineTokenizer.h"
#include "VyCommon/XLogger.h"

namespace {
constexpr uint32_t kPhonemLog = 0x10000400;
constexpr int kFields = 6;

// The whole file; false when it cannot be opened.
bool ReadAll(const VyString& path, std::string& bytes)
{
    std::unique_ptr<File> file(File::CreateReader(MrString(path.c_str())));
    if (!file || file->Open() != 0)
        return false;
    char buffer[65536];
    for (;;) {
        uint32_t got = 0;
        const uint32_t status = file->Read(buffer, sizeof buffer, got);
        // The bytes are appended before the status is checked, so data that arrives with the final
        // read is kept. A status other than kStreamOk ends the loop just as an empty read does.
        bytes.append(buffer, got);
        if (status != kStreamOk || got == 0)
            break;
    }
    file->Close();
    return true;
}

// The next line from at on, without its line end; false at the end of the data.
bool NextLine(const std::string& bytes, size_t& at, std::string& line)
{
    if (at >= bytes.size())
        return false;
    size_t end = bytes.find('\n', at);
    // A last line without a line feed runs to the end of the data; the position then lies past the
    // end, and the next call answers false.
    if (end == std::string::npos)
        end = bytes.size();
    line.assign(bytes, at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}
} // namespace

NameWriterFDNT::~NameWriterFDNT() = default;
PhonemHandlerFDNT::~PhonemHandlerFDNT() = default;

void PhonemHandlerFDNT::Run()
{
    dbCursor<DbWorld> worlds;
    const int n = worlds.select();
    // Several world records are reported, but the run goes on with the first; with none it ends
    // below.
    if (n != 1)
        AssertionFailed("PhonemHandlerFDNT", 72);
    if (n == 0 || worlds.get() == nullptr || m_config == nullptr)
        return;
    const DbWorld world = *worlds.get();
    for (const dbReference<DbAdministrative>& countryRef : world.m_countries) {
        DbAdministrative country;
        if (!load(countryRef, country))
            continue;
        dbReference<DbCountryCode> codeRef;
        country.GetCountryCode(codeRef);
        DbCountryCode code;
        if (!load(codeRef, code))
            continue;
        VyArray<VyString> files;
        if (!m_config->GetPhonemFiles(code.m_id, files))
            continue;
        for (const VyString& file : files)
            if (!ReadPhonemFile(file, code.m_id, m_config->m_phonemFilesNamed) && m_config->m_phonemFilesNamed)
                m_failed = true;
    }
}

bool PhonemHandlerFDNT::ReadPhonemFile(const VyString& path, uint8_t countryCode, bool required)
{
    XLogger& log = *XLogger::Instance();
    std::string bytes;
    const bool opened = ReadAll(path, bytes);
    log.Log(kPhonemLog, "Parsing Phonem file %s", path.c_str());
    if (!opened) {
        if (required)
            log.Log(XLOG_ERROR, "ERROR: The phoneme file %s cannot be opened!", path.c_str());
        // The handler's own line, not an error of the run: a missing file of the built-in lists
        // is skipped, so the line must not become the cause a failed run names on the console
        // (the logger keeps the first line whose format begins with "Error").
        log.Log(kPhonemLog, "%s", "Error: Could not open file!");
        return false;
    }
    size_t at = 0;
    std::string line;
    // For an empty file this call leaves the line empty and the loop below never starts, yet the
    // closing log still counts 1 line.
    NextLine(bytes, at, line); // the header
    int assigned = 0;
    int lines = 1;
    LineTokenizer tokens;
    tokens.m_separator = '\t';
    while (NextLine(bytes, at, line)) {
        const int count = tokens.TokenizeCopy(line.c_str());
        // This test comes before the field count, so the end line may have fewer than six fields.
        // It is not included in the line count.
        if (count > 0 && std::string(tokens.GetToken(0)) == "99")
            break;
        ++lines;
        if (count != kFields) {
            log.Log(kPhonemLog, "Parse Error");
            // On the console too: the lines after it give their names no phonemes.
            log.Log(XLOG_USER,
                    "Warning: The phoneme file %s line %d has %d fields, not %d; the rest of the file is not read.",
                    path.c_str(), lines, count, kFields);
            break;
        }
        if (std::string(tokens.GetToken(5)) != "Y")
            continue;
        const std::string text = tokens.GetToken(2);
        const uint8_t language = NameWriterFI::ConvertLanguageCode(tokens.GetToken(4));
        dbReference<DbPhonemData> phonem;
        // The cursor is opened for update because the matching records are changed in place.
        dbCursor<DbString> strings(dbCursorForUpdate);
        if (strings.select(dbQuery("m_text=", text)) > 0)
            do {
                DbString* s = strings.get();
                // The query compares only the text, so language and country are filtered here. In
                // this do-while loop, continue jumps to the next() test and thus moves to the
                // following record.
                if (s->m_languageCode != language || s->m_countryCode != countryCode)
                    continue;
                // The phoneme record is inserted at the first match, so a text without a match
                // leaves no orphan. Three matching names share one record and raise the counter by
                // 1.
                if (phonem.isNull()) {
                    phonem = insert(DbPhonemData(tokens.GetToken(3)));
                    ++assigned;
                }
                s->m_phonem = phonem;
                strings.update();
            } while (strings.next());
    }
    // With a header and three data lines of which one found its name, this logs 1 of 4.
    log.Log(kPhonemLog, "%d Phonem Data of %d assigned", assigned, lines);
    return true;
}
