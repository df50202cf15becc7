// The TMC server SQL writer.

#include "Import/TmcFI/TMCServerSQL/TMCServerSQLHandler.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbLocationId.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Platform/Platform.h"
#include "Platform/SettingsStore.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
// Three passes over the cluster database append formatted INSERT lines to one text buffer, which
// is handed in blocks to an atomically replaced file. The passes are linked by row numbers: the
// country pass records the row of each country id, the table pass looks that up and records its
// own row, and the location pass refers to the latter. They must therefore run in that order,
// after the file is opened and before it is closed. Write failures do not stop a pass; they set a
// flag that decides at closing whether the file is committed or discarded.
const char* const kTMCServerSQLHandlerSource = "Import\\TmcFI\\TMCServerSQL\\TMCServerSQLHandler";
const char* const kSettingsKey = "Software\\Tolvane\\QVFCreator\\Paths";

// A text as an SQL string value: every apostrophe doubled.
std::string SqlText(const std::string& text)
{
    // Values are written between apostrophes, so a single one inside a name would end the literal
    // early: Cote d'Ivoire becomes Cote d''Ivoire.
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out;
}

// A leading slash or backslash, or a colon as second character (C:\out.sql), counts as absolute;
// an empty path does not.
bool IsAbsolute(const std::string& p)
{
    return !p.empty() && (p[0] == '/' || p[0] == '\\' || (p.size() > 1 && p[1] == ':'));
}
} // namespace

TMCServerSQLHandler::TMCServerSQLHandler() : m_fileName(MrString::Wide)
{
    m_countryTableIds.InitHashTable(200);
    m_locationTableIds.InitHashTable(200);
}

// A script not closed is discarded with the file (its destructor).
TMCServerSQLHandler::~TMCServerSQLHandler() = default;

std::string TMCServerSQLHandler::ScriptPath() const
{
    // An empty name is returned without the folder, so that OpenFile sees an empty path and
    // refuses it. If the setting is empty too, a relative name stays relative.
    const std::string name = m_fileName.ToLatin1();
    if (name.empty() || IsAbsolute(name))
        return name;
    std::string folder = SettingsStore::Instance().GetString(kSettingsKey, "TmcServerSqlFolder", "");
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    return folder + name;
}

void TMCServerSQLHandler::WriteLine(const char* format, ...)
{
    // The text is formatted twice: once to measure it, once to fill a buffer of that size. The
    // first call uses up its argument list, hence the copy. The extra byte holds the terminator,
    // which is not appended to m_text; a formatting error (negative n) appends nothing.
    va_list args, copy;
    va_start(args, format);
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(size_t(n > 0 ? n : 0) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    m_text.append(text.data(), text.size() - 1);
    // Text goes out in blocks of at least 64 KB; CloseFile flushes the rest.
    if (m_text.size() >= 65536)
        FlushText();
}

void TMCServerSQLHandler::FlushText()
{
    // Text without an open file also counts as a failed write. The buffer is emptied in either
    // case, so it cannot grow after a failure.
    if (!m_text.empty() && !(m_file && m_file->Write(m_text.data(), m_text.size())))
        m_writeFailed = true;
    m_text.clear();
}

bool TMCServerSQLHandler::Run()
{
    if (m_config == nullptr)
        return false;
    // Row numbers restart at 1 in each run, so entries of an earlier run would point to wrong
    // rows.
    m_countryTableIds.RemoveAll();
    m_locationTableIds.RemoveAll();
    m_writeFailed = false;
    if (!OpenFile())
        return false;
    // The results of the three passes are ignored: an empty table logs its warning and leaves a
    // bare heading, but the run can still succeed.
    WriteCountryTable();
    WriteLocationTableTable();
    WriteLocations();
    return CloseFile();
}

bool TMCServerSQLHandler::OpenFile()
{
    const std::string path = ScriptPath();
    m_text.clear();
    m_file = std::make_unique<LocalFiles::AtomicFile>(Platform::NativePath(MrString(path.c_str()).ToUtf8()));
    // The empty path is tested first, so Open is not tried on it.
    if (path.empty() || !m_file->Open()) {
        m_file.reset();
        XLogger::Instance()->Log(XLOG_PROGRESS, "Error: can't open File %s", path.c_str());
        XLogger::Instance()->Log(XLOG_PROGRESS, "Error: open File");
        return false;
    }
    return true;
}

bool TMCServerSQLHandler::CloseFile()
{
    // The last flush must come before the test of m_writeFailed, since it can itself fail and so
    // turn a commit into a discard.
    FlushText();
    if (!m_file)
        m_writeFailed = true;
    else if (m_writeFailed)
        m_file->Discard();
    else if (!m_file->Commit())
        m_writeFailed = true;
    m_file.reset();
    if (m_writeFailed)
        XLogger::Instance()->Log(XLOG_PROGRESS, "Error: can't write File %s", ScriptPath().c_str());
    return !m_writeFailed;
}

template <class T, class WriteRow>
bool TMCServerSQLHandler::WriteRows(const char* heading, const char* emptyWarning, WriteRow writeRow)
{
    dbCursor<T> c;
    const int n = c.select();
    // The heading is written before the test for records, so an empty section still shows in the
    // script.
    WriteLine("%s", heading);
    if (n == 0) {
        XLogger::Instance()->Log(XLOG_PROGRESS, "%s", emptyWarning);
        return false;
    }
    uint32_t row = 1;
    do {
        const T* record = c.get();
        if (record == nullptr)
            break;
        // A skipped record leaves no gap: if the second of three is refused, the first and third
        // get rows 1 and 2.
        if (writeRow(*record, row))
            ++row;
    } while (c.next());
    return true;
}

bool TMCServerSQLHandler::WriteCountryTable()
{
    return WriteRows<DbCountryCode>("\n #Fill the CountryTable \n", "Warning: no CountryCodes are in the clusterDb",
                                    [this](const DbCountryCode& cc, uint32_t row) {
                                        WriteLine("INSERT INTO CountryTable VALUES ('%d','%d','%s'); \n", int(row),
                                                  int(cc.m_countryCodeTMC), SqlText(cc.m_name).c_str());
                                        // Kept for WriteLocationTableTable, which finds the
                                        // country's row by this id.
                                        m_countryTableIds[cc.m_id] = row;
                                        return true;
                                    });
}

bool TMCServerSQLHandler::WriteLocationTableTable()
{
    return WriteRows<DbCountryCode>(
        "\n #Fill the TMCLocationTable \n", "Warning: no TMCLocationTable-Elements are in the clusterDb",
        [this](const DbCountryCode& cc, uint32_t row) {
            // Stays 0 when the id is not found, as when this pass runs without WriteCountryTable
            // before it.
            uint32_t countryRow = 0;
            if (!m_countryTableIds.Lookup(cc.m_id, countryRow))
                AssertionFailed(kTMCServerSQLHandlerSource, 183);
            if (cc.m_locationTableArray.size() != 1)
                AssertionFailed(kTMCServerSQLHandlerSource, 188);
            // A country without location table (Japan in the built-in table) gets table number 0.
            const int table =
                cc.m_locationTableArray.empty() ? 0 : int(cc.m_locationTableArray[0].m_locationTableNumberTMC);
            WriteLine("INSERT INTO TMCLocationTable VALUES ('%d','%d','3.00','%d'); \n", int(row), table,
                      int(countryRow));
            // WriteLocations refers to this row, not to the table number.
            m_locationTableIds[cc.m_id] = row;
            return true;
        });
}

bool TMCServerSQLHandler::WriteLocations()
{
    return WriteRows<DbLocationId>(
        "\n #Fill the TMCLocation and the Rectangle\n", "Warning: no LocationId's are in the clusterDb",
        [this](const DbLocationId& loc, uint32_t row) {
            // The country of the location: its TMC country code and one of its location tables.
            dbQuery q;
            // Both conditions must hold for the same country record, since the TMC country code
            // alone does not settle the table.
            q.Add("m_countryCodeTMC = ").Bind(loc.m_countryCode);
            q.Add(" and exists i:(m_locationTableArray[i].m_locationTableNumberTMC = ").Bind(loc.m_locationTableNumber);
            q.Add(")");
            dbCursor<DbCountryCode> country;
            if (country.select(q) == 0 || country.get() == nullptr) {
                XLogger::Instance()->Log(XLOG_PROGRESS, "Warning: CountryCode %d with LocationTableNumber %d unknown",
                                         int(loc.m_countryCode), int(loc.m_locationTableNumber));
                // Neither row is written and the number stays free for the next location.
                return false;
            }
            uint32_t tableRow = 0;
            if (!m_locationTableIds.Lookup(country->m_id, tableRow))
                AssertionFailed(kTMCServerSQLHandlerSource, 241);
            const dbRectangle& r = loc.m_rect;
            // Both rows share one number, and the fifth value of the location repeats it to tie it
            // to its rectangle: row 7 gives Rectangle '7' and TMCLocation '7', ..., '7', '0'. The
            // corner order is low x, high x, high y, low y.
            WriteLine("INSERT INTO Rectangle VALUES('%d','%d','%d','%d','%d'); \n", int(row), r.lowX(), r.highX(),
                      r.highY(), r.lowY());
            WriteLine("INSERT INTO TMCLocation VALUES ('%d','%d','%d','0','%d','0'); \n", int(row), loc.m_id,
                      int(tableRow), int(row));
            return true;
        });
}
