/*
 * Talks to a POI table service over HTTP, fills the category and table lists of the window, keeps
 * the user's selection of tables and downloads the selected ones as data files with icons. A
 * service request first asks the lookup URL for the provider's base address, then runs a script
 * below it, and Request accepts only an answer wrapped in kFrame. The shared flag m_abort ties the
 * parts together: the first failed request sets it, later calls of Request then return at once
 * with an empty text, the lists fall back to their cache files, and Download clears it when it
 * starts. The selection is the first m_count entries of m_tables; slots behind them may hold old
 * data. Login, or SetProvider for another host, has to come before the requests, because the
 * script extension depends on it.
 */
#include "synctool/Client/CSyncClass.h"

#include <QString>
#include <QTextCodec>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "VyCommon/XLogger.h"
#include "synctool/Client/ServiceText.h"
#include "synctool/Client/SettingsFiles.h"
#include "Platform/LocalFiles.h"
#include "synctool/Common/SyncToolSettings.h"
#include "synctool/DibBitmap.h"
#include "synctool/FileUtils.h"
#include "synctool/Md5Digest.h"
#include "synctool/Ov2Writer.h"
#include "synctool/SyncUi.h"
#include "synctool/TextFile.h"
#include "synctool/Writers/PoiFileWriters.h"

namespace {

const char kWaitText[] = "Bitte warten...\nLade Informationen...";

// Empty fields are dropped, so "a;;b;" gives "a" and "b", and an empty text gives no fields.
std::vector<std::string> SplitFields(const std::string& text, char separator)
{
    std::vector<std::string> out;
    size_t start = 0;
    // With a separator at the very end, start equals text.size() here; the search then finds
    // nothing and the loop ends through the break.
    while (start <= text.size()) {
        const size_t end = text.find(separator, start);
        const std::string f = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!f.empty())
            out.push_back(f);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

// No cache file for names holding one of these.
bool CacheableName(const std::string& s)
{
    // A host with a port, such as "example:8080", fails here; its cache path is then empty, and
    // reading and writing the cache do nothing.
    return s.find_first_of(";:,*/\\\"") == std::string::npos;
}

// The answer comes from is_directory, because create_directories also returns false for a folder
// that already exists.
bool MakeFolder(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec);
}

// Errors are dropped on purpose of the signature with ec: a file that does not exist is no failure
// here, and nothing is thrown.
void RemoveFile(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// Names from the service are logged as ShownName shows them: quoted, control characters (a line
// end among them) written out, so that no name can add a line of its own to the log.
void Refused(const char* what, const std::string& name)
{
    XLogger::Instance()->Log(XLOG_ERROR, "Warning: %s %s is not a usable file name, table refused", what,
                             SyncTool::ShownName(name).c_str());
}

// The notice that names tables: the head for one or for several, the names, the tail.
std::string TablesNotice(const std::vector<std::string>& tables, const char* one, const char* several)
{
    return SyncTool::NamesNotice(tables.size() == 1 ? one : several, tables) +
           "\n\nDie Installation wird ohne sie nicht vollständig sein.";
}

} // namespace

CSyncClass::Config CSyncClass::ConfigFromSettings()
{
    Config c;
    c.programFolder = SyncToolSettings::ProgramFolder();
    c.poiServiceHost = SyncToolSettings::PoiServiceHost();
    c.altProviderHost = SyncToolSettings::AltProviderHost();
    c.lookupUrl = SyncToolSettings::LookupUrl();
    c.limits.maxTextBytes = SyncToolSettings::MaxTextBytes();
    c.limits.maxFileBytes = SyncToolSettings::MaxFileBytes();
    c.limits.stallSeconds = SyncToolSettings::StallSeconds();
    c.limits.caFile = SyncToolSettings::CaFile();
    return c;
}

CSyncClass::CSyncClass() : CSyncClass(ConfigFromSettings()) {}

// m_http is built from m_config.limits, so m_config has to be declared before m_http in the class;
// members are initialised in the order of declaration, not of this list.
CSyncClass::CSyncClass(Config config) : m_config(std::move(config)), m_http(m_config.limits)
{
    // Paths are made by plain appending and need the slash at the end. An empty folder stays
    // empty, as adding a slash would turn it into the root folder.
    if (!m_config.programFolder.empty() && m_config.programFolder.back() != '/')
        m_config.programFolder += '/';
    m_providerHost = m_config.poiServiceHost;
    // The pump runs window events in the middle of a transfer, so handlers can call back into this
    // object while a request is still open; Download guards itself with m_downloading. The lambda
    // holds this and is therefore tied to this very object.
    m_http.SetEventPump([this] { return PumpMessages(); });
}

CSyncClass::~CSyncClass() = default;

// Sends no request, so a wrong password does not show here. The user name is kept separately for
// the two providers, but there is a single digest: the last login sets it for both.
bool CSyncClass::Login(const std::string& user, const std::string& password, const std::string& providerHost)
{
    m_user = user;
    m_password = password;
    m_providerHost = providerHost;
    // The test for an empty altProviderHost keeps an empty providerHost from matching an
    // alternative provider that is not configured.
    if (!m_config.altProviderHost.empty() && providerHost == m_config.altProviderHost)
        m_altUser = user;
    else
        m_serviceUser = user;
    SetProvider(providerHost);
    // The digest is over the Windows-1252 form of the password, at most its first 199 bytes.
    const QByteArray bytes = QTextCodec::codecForName("windows-1252")->fromUnicode(QString::fromUtf8(password.c_str()));
    // The limit counts bytes after the conversion, where an umlaut is one byte and not two as in
    // UTF-8. The min also keeps the string from reading past a shorter password.
    const std::string text(bytes.constData(), std::min<size_t>(static_cast<size_t>(bytes.size()), 199));
    const SyncTool::Md5Digest digest(text);
    // Hex() can give a null pointer, which must not be assigned to a std::string.
    m_passwordDigest = digest.Hex() ? digest.Hex() : "";
    m_loggedIn = true;
    return true;
}

// Changes the script extension and leaves m_providerHost alone. The request methods take a host
// but do not derive the extension from it, so this has to run before they address another
// provider.
void CSyncClass::SetProvider(const std::string& host)
{
    m_scriptExtension = (!m_config.altProviderHost.empty() && host == m_config.altProviderHost) ? ".asp" : ".php4";
}

int CSyncClass::HttpGet(const std::string& sessionName, const std::string& url, const std::string& filePath,
                        std::string* out, bool reload)
{
    return m_http.Get(sessionName, url, filePath, out, reload);
}

// Asks up to the given number of times until the status is 200, then returns the text between the
// two frame marks. On failure out is empty, so no caller sees part of a broken answer.
bool CSyncClass::GetFramed(const std::string& url, std::string& out, bool reload, int attempts)
{
    // Any value but 200 lets the loop start, and makes zero attempts count as a failure.
    int status = 404;
    for (int i = 0; i < attempts && status != 200; ++i)
        status = HttpGet(m_config.sessionName, url, "", &out, i > 0 ? true : reload);
    if (status != 200) {
        out.clear();
        return false;
    }
    if (out.size() <= 25) {
        out.clear();
        return false;
    }
    // Blanks around the answer are removed first, since the marks are compared at its exact ends.
    // An answer cut off on the way lacks the closing mark and is refused.
    const std::string t = SyncTool::TrimBlanks(out);
    const size_t n = std::char_traits<char>::length(kFrame);
    if (t.size() < n || t.compare(0, n, kFrame) != 0 || t.compare(t.size() - n, n, kFrame) != 0) {
        out.clear();
        return false;
    }
    // If the mark had 12 characters, a text of 30 would leave the 6 between the marks. A text no
    // longer than two marks gives an empty payload, which still counts as success; the comparison
    // also keeps the unsigned subtraction from wrapping.
    out = t.size() > 2 * n ? t.substr(n, t.size() - 2 * n) : std::string();
    return true;
}

// Once m_abort is set, nothing is sent any more. This lets callers chain several requests and test
// m_abort once at the end.
bool CSyncClass::Request(const std::string& url, std::string& out, bool reload, int attempts)
{
    // Cleared before the test of m_abort, so that a refused request leaves an empty text and not
    // the caller's old one.
    out.clear();
    if (m_abort)
        return false;
    const bool ok = GetFramed(url, out, reload, attempts);
    if (!ok)
        m_abort = true;
    return ok;
}

// The host is not used: the query is the same for each provider. The digest is in hex and needs no
// encoding.
std::string CSyncClass::BuildProviderQuery(const std::string&) const
{
    return std::string("id=") + m_passwordDigest + "&r=123&ver=" + kClientVersion;
}

std::string CSyncClass::UserFor(const std::string& host) const
{
    return (!m_config.altProviderHost.empty() && host == m_config.altProviderHost) ? m_altUser : m_serviceUser;
}

// Here id is the user name and s the digest, while in BuildProviderQuery id is the digest.
std::string CSyncClass::BuildAccountQuery(const std::string& host) const
{
    // The conversion to the service's character set has to come before Encode, which escapes the
    // converted bytes.
    return "s=" + m_passwordDigest + "&id=" + SyncHttp::Encode(ServiceText::ToService(UserFor(host))) +
           "&ver=" + kClientVersion;
}

// Each call makes a lookup request of its own. On failure the result is empty and m_abort is set,
// so the Request that callers make with the incomplete address is not sent.
std::string CSyncClass::GetProviderBase(const std::string& host)
{
    // No host or no lookup: no service (and no request).
    if (host.empty() || m_config.lookupUrl.empty()) {
        m_abort = true;
        return {};
    }
    const std::string url =
        m_config.lookupUrl + "?prov=" + SyncHttp::Encode(ServiceText::ToService(host)) + "&" + BuildProviderQuery(host);
    std::string payload;
    Request(url, payload, false, 5);
    const size_t slash = payload.find('/');
    // Cuts the file part, so that script names can be appended: "host/poi/index" becomes
    // "host/poi/". An answer without a slash, or whose only slash is its first character, stays as
    // it is.
    if (slash != std::string::npos && slash > 0)
        payload.erase(payload.rfind('/') + 1);
    return payload;
}

// Only the answer "1" means maintenance. A failed request gives an empty text and so false; the
// caller learns of the failure through m_abort. The reload is forced because the state can change
// between two calls.
bool CSyncClass::IsInMaintenance(const std::string& host)
{
    const std::string base = GetProviderBase(host);
    std::string payload;
    Request(base + "maintaining" + m_scriptExtension, payload, true, 5);
    return payload == "1";
}

std::string CSyncClass::RequestCategories(const std::string& host)
{
    const std::string base = GetProviderBase(host);
    std::string payload;
    Request(base + "read.cats" + m_scriptExtension +
                "?u=" + SyncHttp::Encode(ServiceText::ToService(UserFor(m_providerHost))),
            payload, false, 5);
    return payload;
}

// The configured POI service has a script of its own for this list. The answer may end in "#" and
// a digit, which FillTableList takes off.
std::string CSyncClass::RequestFileNames(const std::string& host, const std::string& category)
{
    const std::string base = GetProviderBase(host);
    const char* script = host == m_config.poiServiceHost ? "read.tables.fname_v2" : "read.tables.fname";
    std::string payload;
    Request(base + script + m_scriptExtension + "?cat=" + SyncHttp::Encode(ServiceText::ToService(category)), payload,
            false, 5);
    return payload;
}

// Common path of the data and timestamp requests. Both carry the account query and force a reload.
std::string CSyncClass::RequestTableScript(const char* script, const std::string& host, const std::string& table)
{
    const std::string base = GetProviderBase(host);
    std::string payload;
    Request(base + script + m_scriptExtension + "?table=" + SyncHttp::Encode(ServiceText::ToService(table)) + "&" +
                BuildAccountQuery(host),
            payload, true, 5);
    return payload;
}

std::string CSyncClass::RequestTableData(const std::string& host, const std::string& table)
{
    return RequestTableScript("read.tables.poi", host, table);
}

std::string CSyncClass::RequestTableTimestamp(const std::string& host, const std::string& table)
{
    return RequestTableScript("read.table.timestamp", host, table);
}

// ---- caches ----------------------------------------------------------------------------------

std::string CSyncClass::CategoriesCachePath(const std::string& host) const
{
    // The host is checked by itself and the finished name once more, as both must be usable. An
    // empty result means that there is no cache for this host.
    const std::string name = "s_categories_" + host + ".set";
    if (!CacheableName(host) || !ServiceText::IsSafeFileComponent(name))
        return {};
    return SyncFolder() + name;
}

std::string CSyncClass::FileNamesCachePath(const std::string& host, const std::string& category) const
{
    // CacheableName refuses an asterisk, so it is replaced before the check: category "*Hotels" of
    // host H is kept in "s_files_H_-Hotels.set".
    std::string cat = category;
    for (char& c : cat)
        if (c == '*')
            c = '-';
    const std::string name = "s_files_" + host + "_" + cat + ".set";
    if (!CacheableName(host) || !CacheableName(cat) || !ServiceText::IsSafeFileComponent(name))
        return {};
    return SyncFolder() + name;
}

namespace {

// Failures are not reported, since a missing cache file only means an empty list when the service
// cannot be reached.
void WriteCache(const std::string& path, const std::string& text)
{
    if (path.empty() || !MakeFolder(std::filesystem::path(path).parent_path().string()))
        return;
    LocalFiles::WriteAtomically(path, text + "\r\n");
}

// Reads the first line alone, which is enough for the lists, whose fields are separated by
// semicolons. A missing or empty file gives an empty text.
std::string ReadCache(const std::string& path)
{
    if (path.empty())
        return {};
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line))
        return {};
    // CR, LF and CR LF all end the line.
    const size_t cr = line.find('\r');
    if (cr != std::string::npos)
        line.erase(cr);
    // Trailing white space only.
    const size_t last = line.find_last_not_of(" \t\r\n\v\f");
    // "a;b  " becomes "a;b". For a line of white space only, last is npos and the erase from 0
    // empties it.
    line.erase(last == std::string::npos ? 0 : last + 1);
    return line;
}

} // namespace

void CSyncClass::WriteCategoriesCache(const std::string& host, const std::string& text)
{
    WriteCache(CategoriesCachePath(host), text);
}

std::string CSyncClass::ReadCategoriesCache(const std::string& host)
{
    return ReadCache(CategoriesCachePath(host));
}

void CSyncClass::WriteFileNamesCache(const std::string& host, const std::string& category, const std::string& text)
{
    WriteCache(FileNamesCachePath(host, category), text);
}

std::string CSyncClass::ReadFileNamesCache(const std::string& host, const std::string& category)
{
    return ReadCache(FileNamesCachePath(host, category));
}

// ---- lists -----------------------------------------------------------------------------------

std::string CSyncClass::LoadCategories(CategoryListView& view)
{
    SyncTool::WaitWindow wait(kWaitText);
    wait.Show();
    std::string text;
    // m_abort is tested before and after the request, because the request itself can set it. A
    // good answer replaces the cache file, a failed one is replaced by the cached text, and with
    // m_abort already set the cache is used without asking.
    if (!m_abort) {
        text = RequestCategories(m_providerHost);
        if (!m_abort)
            WriteCategoriesCache(m_providerHost, text);
        else
            text = ReadCategoriesCache(m_providerHost);
    } else {
        text = ReadCategoriesCache(m_providerHost);
    }
    view.SetCategoryRedraw(false);
    view.ClearCategories();
    for (const std::string& field : SplitFields(text, ';'))
        view.AddCategory(ServiceText::FromService(field));
    view.SelectCategory(0);
    view.SetCategoryRedraw(true);
    wait.Hide();
    return view.CategoryText(0);
}

// Takes the table names from the service or the cache and adds a row with an icon for each usable
// name. Rows are ticked according to the current selection.
void CSyncClass::FillTableList(TableListView& view, const std::string& category)
{
    SyncTool::WaitWindow wait(kWaitText);
    wait.Show();
    bool refreshIcons = false;
    std::string names;
    if (!m_abort) {
        names = RequestFileNames(m_providerHost, category);
        if (!m_abort) {
            // "Hotels;Parks#1" gives the names "Hotels;Parks" and asks for fresh icons; any other
            // last character keeps the stored ones. The mark is cut before the cache is written,
            // so it never becomes part of a table name read from there.
            if (names.size() >= 2 && names[names.size() - 2] == '#') {
                refreshIcons = names.back() == '1';
                names.erase(names.size() - 2);
            }
            WriteFileNamesCache(m_providerHost, category, names);
        }
    }
    // Not an else of the block above: the request there may have set m_abort just now.
    if (m_abort)
        names = ReadFileNamesCache(m_providerHost, category);

    view.SetTableRedraw(false);
    view.ClearTables();
    view.ResetImages();
    const std::string iconFolder = SyncFolder() + "icons/";
    // After the first icon that cannot be loaded, no others are tried for this list, neither from
    // disk nor from the service. This limits the wait when the service does not answer.
    bool iconsFailed = false;
    bool folderMade = false;
    SyncTool::DibBitmap bitmap;
    TableIcon lastIcon;
    int n = 0;
    for (const std::string& field : SplitFields(names, ';')) {
        const std::string name = ServiceText::FromService(field);
        // The name becomes part of the icon path below, so it is checked first. A refused name
        // gets no row and does not advance n, which keeps the row numbers without gaps.
        if (!ServiceText::IsSafeFileComponent(name)) {
            Refused("table", name);
            continue;
        }
        const std::string iconPath = iconFolder + name + ".bmp";
        bool loaded = false;
        if (!iconsFailed) {
            if (!refreshIcons)
                loaded = bitmap.Load(iconPath);
            if (!loaded) {
                if (!folderMade)
                    folderMade = MakeFolder(iconFolder);
                // The raw field is encoded here, not name: it is still in the service's character
                // set. %5C is an escaped backslash.
                const std::string url = GetProviderBase(m_providerHost) + "bmp%5C" + SyncHttp::Encode(field) + ".bmp";
                if (folderMade && HttpGet(m_config.sessionName, url, iconPath, nullptr, false) == 200)
                    loaded = bitmap.Load(iconPath);
            }
            if (loaded)
                lastIcon = TableIcon{iconPath, bitmap.Width(), bitmap.Height()};
        }
        if (!loaded)
            iconsFailed = true;
        // Rows keep image 0 until a bitmap of at least 21 by 21 pixels has been loaded.
        int image = 0;
        // The bitmap keeps its last loaded image: an item whose icon failed gets that one again.
        if (bitmap.Width() >= 21 && bitmap.Height() >= 21)
            image = view.AddImage(lastIcon);
        view.InsertTable(n, name, image, FindTable(name) >= 0);
        ++n;
    }
    view.FitTableColumn();
    view.SetTableRedraw(true);
    wait.Hide();
}

// ---- selection -------------------------------------------------------------------------------

int CSyncClass::FindTable(const std::string& name) const
{
    // Tables are told apart by name alone, so equal names from two providers count as one table.
    // The search stops at m_count because the slots behind it may hold removed entries.
    for (int i = 0; i < m_count; ++i)
        if (m_tables[i].m_name == name)
            return i;
    return -1;
}

// For a known table, empty texts, a value of -1 and a null time mean "leave as it is", and the
// folder is not changed. The returned index holds until RemoveTable moves the entries.
int CSyncClass::AddOrUpdateTable(const std::string& folder, const std::string& name, const std::string& host,
                                 const std::string& category, int32_t value, const std::string& marker,
                                 const PoiTableTime* time)
{
    const int found = FindTable(name);
    if (found >= 0) {
        PoiTableEntry& e = m_tables[found];
        if (!host.empty())
            e.m_host = host;
        if (!category.empty())
            e.m_category = category;
        if (!marker.empty())
            e.m_marker = marker;
        if (value != -1)
            e.m_value = value;
        if (time)
            e.m_time = *time;
        return found;
    }
    // Storage grows in steps of 150, so the size of m_tables says nothing about the number of
    // tables. The resize can move the entries; the reference is therefore taken after it.
    if (m_count >= static_cast<int>(m_tables.size()))
        m_tables.resize(m_tables.size() + 150);
    PoiTableEntry& e = m_tables[m_count];
    // The slot may still hold a table removed earlier, so it is reset before it is filled.
    e = PoiTableEntry{};
    e.m_folder = folder;
    e.m_name = name;
    e.m_host = host;
    e.m_category = category;
    e.m_marker = marker.empty() ? "0" : marker;
    e.m_value = value == -1 ? 0 : value;
    return m_count++;
}

// Later entries move down one place, which keeps the order of the selection. The index stays put
// after a removal, because the next entry now sits at i.
bool CSyncClass::RemoveTable(const std::string& name)
{
    bool removed = false;
    for (int i = 0; i < m_count;) {
        if (m_tables[i].m_name == name) {
            for (int k = i; k + 1 < m_count; ++k)
                m_tables[k] = m_tables[k + 1];
            --m_count;
            removed = true;
        } else {
            ++i;
        }
    }
    return removed;
}

void CSyncClass::ClearSelection()
{
    // The entries stay in storage and are overwritten as new tables are added.
    m_count = 0;
}

// Brings the selection in line with the ticks of the list on view. Tables that are not in the view
// are left alone, so choices made in other categories survive.
void CSyncClass::StoreTicks(const std::string& category, TableListView& view)
{
    for (int i = 0; i < view.TableCount(); ++i) {
        const std::string text = view.TableText(i);
        const bool ticked = view.TableTicked(i);
        const bool known = FindTable(text) >= 0;
        if (ticked && !known)
            AddOrUpdateTable(PoisFolder(), text, m_providerHost, category, -1, "\xFF", nullptr);
        else if (!ticked && known)
            RemoveTable(text);
    }
}

// ---- download --------------------------------------------------------------------------------

int CSyncClass::Download(int format, std::vector<std::string>* names, std::vector<std::string>* types)
{
    // Events are pumped while the download runs: a second press of the button is refused.
    if (m_downloading)
        return -1;
    m_downloading = true;
    // The two vectors belong to the caller and are only borrowed; the pointers are reset at the
    // end of the call.
    m_names = names;
    m_types = types;
    m_format = format;
    m_tableIndex = 0;
    // A failure from earlier, for example while loading a list, must not block this download.
    m_abort = false;
    m_stopped = false;
    m_refused.clear();
    m_failed.clear();
    // Stays -1 without a login, with an empty selection or with an unknown format; otherwise the
    // result is the number of rows written.
    int result = -1;
    if (!m_loggedIn) {
        SyncTool::ShowMessageBox("Interner Fehler!");
    } else if (m_count == 0) {
        SyncTool::ShowMessageBox("Es ist nichts zum Download ausgewählt!");
    } else {
        int total = 0;
        SyncTool::ProgressWindow progress;
        progress.Show(m_count);
        for (int i = 0; i < m_count; ++i) {
            m_tableIndex = i;
            // A copy, because events pumped during the requests can run code that changes
            // m_tables.
            const PoiTableEntry entry = m_tables[i];
            progress.SetPos(i + 1);
            progress.SetText("Lade\n" + entry.m_name);
            // Tested at the start of the round: the table whose request failed has already been
            // reported by WriteTableFiles, so only the tables after it are listed here.
            if (m_abort) {
                // A failed request ends the download: this table and the rest are not asked for.
                for (int k = i; k < m_count; ++k)
                    NotDownloaded(m_tables[k].m_name, "not asked for after a failed request");
                break;
            }
            // Has to come before IsInMaintenance, which already uses the script extension. The
            // tables of one selection can belong to different providers.
            SetProvider(entry.m_host);
            if (IsInMaintenance(entry.m_host)) {
                NotDownloaded(entry.m_name, "its provider is in maintenance");
                continue;
            }
            DownloadTable(entry, total, entry.m_category);
        }
        std::string ignored;
        // The answer is not used. After a failed request m_abort is still set and this one is not
        // sent either.
        Request(GetProviderBase(m_config.poiServiceHost) +
                    "track_sync_end.php4?username=" + SyncHttp::Encode(ServiceText::ToService(m_serviceUser)),
                ignored, false, 5);
        progress.Hide();
        result = (format >= kNavman && format <= kVestrelV6) ? total : -1;
        if (!m_refused.empty())
            SyncTool::ShowNotice(RefusedNotice(m_refused));
        if (!m_failed.empty() && !m_stopped)
            SyncTool::ShowNotice(FailedNotice(m_failed));
    }
    m_names = nullptr;
    m_types = nullptr;
    m_downloading = false;
    return result;
}

void CSyncClass::DownloadTable(const PoiTableEntry& entry, int& total, const std::string& category)
{
    WriteTableFiles(entry, total, category);
}

// Checks the names, requests data and timestamp, then writes the data to a temporary file and
// fetches the icon. The data file is put in place only if the icon arrived and at least one row
// was written.
void CSyncClass::WriteTableFiles(PoiTableEntry entry, int& total, const std::string& category)
{
    if (m_format < kNavman || m_format > kVestrelV6)
        return;
    // A table whose files could not be named is refused before anything is requested.
    const std::string& name = entry.m_name;
    std::string folder = PoisFolder();
    if (!ServiceText::IsSafeFileComponent(name)) {
        Refused("table", name);
        m_refused.push_back(name);
        return;
    }
    // This format gets one folder per category, with some characters removed: "*Hotels" gives
    // "Hotels/". A category that is empty afterwards has to pass the same check as any other name.
    if (m_format == kGarmin) {
        std::string cleaned;
        for (char c : category)
            if (c != '*' && c != '"' && c != '\'' && c != '\n')
                cleaned += c;
        if (!ServiceText::IsSafeFileComponent(cleaned)) {
            Refused("category", cleaned);
            // The table is listed, not the category, because the notice speaks of tables.
            m_refused.push_back(name);
            return;
        }
        folder += cleaned + "/";
    }
    const std::string payload = RequestTableData(entry.m_host, entry.m_name);
    m_lastTimestamp = RequestTableTimestamp(entry.m_host, entry.m_name);
    // One test covers both requests: if the first one fails, the second is not sent.
    if (m_abort) {
        NotDownloaded(name, "a request for it failed (an HTTP error, or a broken or unframed answer)");
        return;
    }
    // Indexed by the format value, so the order of the entries must follow the format constants,
    // and a new format needs an entry here.
    static const char* const kDataExt[] = {"", ".asc", ".ov2", ".csv", ".csv", ".csv"};
    const bool png = m_format == kVestrelV5 || m_format == kVestrelV6;
    const std::string dataPath = folder + name + kDataExt[m_format];
    const std::string iconPath = folder + name + (png ? ".png" : ".bmp");
    LocalFiles::AtomicFile data(dataPath);
    // The folder is made first, since the file cannot be created without it; if that fails, Open
    // is not called.
    if (!MakeFolder(folder) || !data.Open()) {
        SyncTool::ShowMessageBox("Cant open " + folder);
        NotDownloaded(name, "its file " + dataPath + " cannot be created");
        return;
    }
    const std::string iconUrl = GetProviderBase(entry.m_host) + (png ? "png%5C" : "bmp%5C") +
                                SyncHttp::Encode(ServiceText::ToService(name)) + (png ? ".png" : ".bmp");
    int rows = 0;
    std::string typeCode;
    const int iconStatus = HttpGet(m_config.sessionName, iconUrl, iconPath, nullptr, false);
    // Without the icon no rows are written: rows stays 0 and the table ends in the clean-up below.
    if (iconStatus == 200) {
        switch (m_format) {
        case kNavman:
        case kGarmin:
            rows = WriteCommaCsv(data, payload);
            break;
        case kTomTom: {
            SyncTool::SyncFile ov2;
            // The OV2 writer needs a SyncFile of its own, opened on the temporary path of data, so
            // that the Commit below still decides whether the result is kept.
            if (ov2.Open(data.TempPath(), SyncTool::SyncFile::Mode::Write)) {
                rows = SyncTool::Ov2Writer::WriteFile(ov2, CleanPayload(payload), "");
                // A write error becomes -1 to keep it apart from 0, which stands for no rows.
                if (ov2.Failed())
                    rows = -1;
                ov2.Close();
            }
            break;
        }
        default: {
            char code[16];
            // The fourth selected table has index 3 and gets "9003". The index is the place in the
            // selection, so a skipped table leaves a gap and the codes of the others do not shift.
            std::snprintf(code, sizeof code, "%i", 9000 + m_tableIndex);
            typeCode = code;
            rows = WriteCompilerCsv(data, payload, typeCode, m_format == kVestrelV6);
            break;
        }
        }
    }
    // Commit runs only for a positive row count, so neither an empty table nor a failed one puts a
    // data file in place.
    if (rows > 0 && data.Commit()) {
        total += rows;
        // Name and type code are added together, so equal positions in the two vectors belong to
        // the same table.
        if (png) {
            if (m_names)
                m_names->push_back(name);
            if (m_types)
                m_types->push_back(typeCode);
        }
        return;
    }
    // Data and icon go together: when the data file is not kept, the icon fetched above is removed
    // too.
    data.Discard();
    RemoveFile(iconPath);
    // An empty answer is a table without POIs; anything else that wrote no file is a failure.
    if (iconStatus != 200)
        NotDownloaded(name, "its icon could not be fetched (status " + std::to_string(iconStatus) + ")");
    else if (rows != 0)
        NotDownloaded(name, "its file " + dataPath + " could not be written");
    else if (!SyncTool::TrimBlanks(payload).empty())
        NotDownloaded(name, "the answer holds no usable row");
}

// Logs the reason and collects the name for the notice that Download shows at the end.
void CSyncClass::NotDownloaded(const std::string& name, const std::string& why)
{
    if (m_stopped)
        return; // the user stopped the download
    XLogger::Instance()->Log(XLOG_ERROR, "Warning: table %s not downloaded: %s", SyncTool::ShownName(name).c_str(),
                             why.c_str());
    m_failed.push_back(name);
}

std::string CSyncClass::RefusedNotice(const std::vector<std::string>& tables)
{
    return TablesNotice(tables,
                        "Diese Tabelle kann nicht installiert werden, ihr Name (oder der ihrer "
                        "Kategorie) ist als Dateiname nicht zulässig:\n",
                        "Diese Tabellen können nicht installiert werden, ihre Namen (oder die ihrer "
                        "Kategorien) sind als Dateinamen nicht zulässig:\n");
}

std::string CSyncClass::FailedNotice(const std::vector<std::string>& tables)
{
    return TablesNotice(tables, "Diese Tabelle konnte nicht heruntergeladen werden:\n",
                        "Diese Tabellen konnten nicht heruntergeladen werden:\n");
}

bool CSyncClass::PumpMessages()
{
    SyncTool::PumpEvents();
    return true;
}

// ---- the selection file ----------------------------------------------------------------------

std::string CSyncClass::SelectionPath() const
{
    return SettingsFiles::SelectionPath(m_config.programFolder);
}

// The file holds the two user names, the number of tables and then the entries, without field
// names. LoadSelection reads the same fields in the same order, so both must be changed together.
bool CSyncClass::SaveSelection()
{
    using namespace SettingsFiles;
    std::string out;
    PutBytes(out, m_serviceUser);
    PutBytes(out, m_altUser);
    PutInt32(out, m_count);
    for (int i = 0; i < m_count; ++i) {
        const PoiTableEntry& e = m_tables[static_cast<size_t>(i)];
        PutInt32(out, e.m_value);
        // This order belongs to the file format and is not that of a calendar date.
        for (uint16_t word : {e.m_time.day, e.m_time.dayOfWeek, e.m_time.hour, e.m_time.millisecond, e.m_time.minute,
                              e.m_time.month, e.m_time.second, e.m_time.year})
            PutUInt16(out, word);
        for (const std::string* text : {&e.m_marker, &e.m_folder, &e.m_name, &e.m_host, &e.m_category})
            PutBytes(out, *text);
    }
    const std::string path = SelectionPath();
    // The result is not needed: without the folder, Open fails below and the error is shown there.
    MakeFolder(SyncFolder());
    LocalFiles::AtomicFile file(path);
    // errno is cleared so that no older error is reported, and it is copied right after each step,
    // before other calls can change it.
    errno = 0;
    bool ok = file.Open();
    int error = errno;
    if (ok) {
        ok = file.Write(out.data(), out.size()) && file.Commit();
        error = errno;
    }
    if (!ok) {
        // EIO stands in when a step failed without setting errno.
        const std::string text = path + ": " + std::strerror(error != 0 ? error : EIO);
        SyncTool::ShowMessageBox(SettingsFiles::FirstCharacters(text, 1024));
    }
    return ok;
}

// If the file cannot be read, the current selection stays. Once it has been read the selection is
// replaced, and if the file breaks off, the complete entries before that point are kept.
void CSyncClass::LoadSelection()
{
    std::string bytes;
    if (!SettingsFiles::ReadSmallFile(SelectionPath(), bytes))
        return;
    SettingsFiles::FieldReader reader(std::move(bytes));
    m_count = 0;
    m_tables.clear();
    int32_t n = 0;
    if (!reader.Text(m_serviceUser) || !reader.Text(m_altUser) || !reader.Int32(n) || n < 0)
        return;
    // The count from the file is not used to reserve memory; if it is too high, the loop ends at
    // the first entry that cannot be read.
    for (int32_t i = 0; i < n; ++i) {
        PoiTableEntry e;
        PoiTableTime& t = e.m_time;
        // After the first failed read, ok stops the remaining ones, and the incomplete entry is
        // dropped below.
        bool ok = reader.Int32(e.m_value);
        for (uint16_t* word : {&t.day, &t.dayOfWeek, &t.hour, &t.millisecond, &t.minute, &t.month, &t.second, &t.year})
            ok = ok && reader.UInt16(*word);
        // The marker is a byte ("\xFF" or "0"), the rest texts.
        ok = ok && reader.Bytes(e.m_marker);
        for (std::string* text : {&e.m_folder, &e.m_name, &e.m_host, &e.m_category})
            ok = ok && reader.Text(*text);
        if (!ok)
            break;
        // m_tables was emptied above, so its size and m_count grow together here.
        m_tables.push_back(std::move(e));
        ++m_count;
    }
}
