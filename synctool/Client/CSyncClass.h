// The sync tool's client of the POI web service: login (the user name and the MD5 digest of the
// password are kept; nothing is sent), the provider lookup, categories and tables with their
// cache files for offline use, the table icons, the user's table selection, and the download
// loop that fetches every selected table and writes it in the form of a device family.
//
// Every answer of the service is framed by "TARVIXSYNFILE" at its start and its end. The first
// failed request sets the abort flag: from then on requests are skipped and the lists come from
// the caches; only Download clears it.
//
// Files lie below the program folder (a setting): sync/ (caches, icons/) and pois/ (the
// downloaded tables). Names from the service become file names only as one safe component;
// a table whose name (or, for the Garmin form, category) is not is refused and logged.
// The password and its digest are never logged or shown. Strings held and passed here are UTF-8;
// requests carry their Windows-1252 form (ServiceText).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "synctool/Client/PoiTableEntry.h"
#include "synctool/Client/SyncHttp.h"
#include "synctool/Client/SyncListView.h"

class CSyncClass {
public:
    struct Config {
        std::string programFolder;  // with a trailing '/'
        std::string poiServiceHost; // "" = no service
        std::string altProviderHost;
        std::string lookupUrl;
        HttpLimits limits;
        std::string sessionName = "Tarvix Sync Tool";
    };
    // Download formats.
    enum { kNavman = 1, kTomTom = 2, kVestrelV5 = 3, kGarmin = 4, kVestrelV6 = 5 };

    static constexpr const char* kFrame = "TARVIXSYNFILE";
    static constexpr const char* kClientVersion = "10100";

    // The configuration from the settings (SyncToolSettings).
    static Config ConfigFromSettings();

    CSyncClass();
    explicit CSyncClass(Config config);
    virtual ~CSyncClass();
    CSyncClass(const CSyncClass&) = delete;
    CSyncClass& operator=(const CSyncClass&) = delete;

    bool Login(const std::string& user, const std::string& password, const std::string& providerHost);
    void SetProvider(const std::string& host);

    int HttpGet(const std::string& sessionName, const std::string& url, const std::string& filePath, std::string* out,
                bool reload);
    bool GetFramed(const std::string& url, std::string& out, bool reload, int attempts);
    bool Request(const std::string& url, std::string& out, bool reload, int attempts);

    std::string BuildProviderQuery(const std::string& host) const;
    std::string BuildAccountQuery(const std::string& host) const;
    std::string GetProviderBase(const std::string& host);
    bool IsInMaintenance(const std::string& host);
    std::string RequestCategories(const std::string& host);
    std::string RequestFileNames(const std::string& host, const std::string& category);
    std::string RequestTableData(const std::string& host, const std::string& table);
    std::string RequestTableTimestamp(const std::string& host, const std::string& table);

    // Fills the category choice; returns the first category ("" when none).
    std::string LoadCategories(CategoryListView& view);
    void FillTableList(TableListView& view, const std::string& category);

    void WriteCategoriesCache(const std::string& host, const std::string& text);
    std::string ReadCategoriesCache(const std::string& host);
    void WriteFileNamesCache(const std::string& host, const std::string& category, const std::string& text);
    std::string ReadFileNamesCache(const std::string& host, const std::string& category);

    int FindTable(const std::string& name) const;
    int AddOrUpdateTable(const std::string& folder, const std::string& name, const std::string& host,
                         const std::string& category, int32_t value, const std::string& marker,
                         const PoiTableTime* time);
    bool RemoveTable(const std::string& name);
    void ClearSelection();
    void StoreTicks(const std::string& category, TableListView& view);

    // Downloads every selected table in the format; names and types (may be null) receive the
    // written tables and their type codes for the Vestrel formats. Returns the number of POI
    // records written, -1 for an unknown format, no login, an empty selection, or while
    // another download runs. A selected table whose name (or, for the Garmin form, category)
    // cannot be a file name is refused: logged, listed in RefusedTables, and named in one
    // notice (RefusedNotice) at the end of the download.
    int Download(int format, std::vector<std::string>* names, std::vector<std::string>* types);
    // The selected tables the last download refused, in selection order.
    const std::vector<std::string>& RefusedTables() const { return m_refused; }
    // The notice that names refused tables (SyncTool::ShownName).
    static std::string RefusedNotice(const std::vector<std::string>& tables);
    // The selected tables the last download did not write, in selection order: a request that
    // failed (an HTTP error, a broken or unframed answer), the tables after it that the abort
    // left out, a provider in maintenance, an icon that could not be fetched, a data file that
    // could not be written, and an answer that is not empty but holds no usable row. Each is
    // logged with its cause and all are named in one notice (FailedNotice) at the end of the
    // download. A table whose answer is empty is no failure: it has no POIs.
    const std::vector<std::string>& FailedTables() const { return m_failed; }
    static std::string FailedNotice(const std::vector<std::string>& tables);
    void DownloadTable(const PoiTableEntry& entry, int& total, const std::string& category);
    void WriteTableFiles(PoiTableEntry entry, int& total, const std::string& category);

    bool PumpMessages();

    // The selection file sync.set (synctool/Client/SettingsFiles.h): the two user names, the
    // number of entries, then each entry (value, the eight time words in the order day, day of
    // week, hour, millisecond, minute, month, second, year, then marker, folder, name, host,
    // category). SaveSelection writes it whole; when it cannot, the file error is shown in a
    // message box and false returned. LoadSelection replaces the user names and the selection
    // with what the file holds; the selection keeps only the entries read whole (a negative
    // count or length, or one past the end, ends the reading). A missing file changes nothing.
    bool SaveSelection();
    void LoadSelection();
    std::string SelectionPath() const;
    const std::string& ServiceUser() const { return m_serviceUser; }
    const std::string& AltUser() const { return m_altUser; }

    // State, for the dialog and for tests.
    bool IsLoggedIn() const { return m_loggedIn; }
    bool AbortFlag() const { return m_abort; }
    void SetAbortFlag(bool on) { m_abort = on; }
    // The user asks the download under way to stop (the abort flag): it ends after the request
    // under way, and what it then leaves out is not told as a failure.
    void StopDownload()
    {
        m_abort = true;
        m_stopped = true;
    }
    const std::string& ScriptExtension() const { return m_scriptExtension; }
    const std::string& LastTimestamp() const { return m_lastTimestamp; }
    const std::string& ProviderHost() const { return m_providerHost; }
    const std::vector<PoiTableEntry>& Selection() const { return m_tables; }
    int Count() const { return m_count; }
    const Config& GetConfig() const { return m_config; }
    SyncHttp& Http() { return m_http; }
    // Whether the digest equals the given text (the digest itself is not handed out).
    bool DigestEquals(const std::string& hex) const { return m_passwordDigest == hex; }

private:
    std::string SyncFolder() const { return m_config.programFolder + "sync/"; }
    std::string PoisFolder() const { return m_config.programFolder + "pois/"; }
    std::string CategoriesCachePath(const std::string& host) const;
    std::string FileNamesCachePath(const std::string& host, const std::string& category) const;
    std::string UserFor(const std::string& host) const;
    // Logs why a selected table was not downloaded and lists it in FailedTables.
    void NotDownloaded(const std::string& name, const std::string& why);
    // A table script of the provider: base + script + extension + "?table=" + table + account.
    std::string RequestTableScript(const char* script, const std::string& host, const std::string& table);

    Config m_config;
    SyncHttp m_http;

    int m_format = 0;
    std::string m_user, m_password;
    std::vector<PoiTableEntry> m_tables;
    int m_count = 0;
    std::string m_serviceUser, m_altUser;
    std::string m_passwordDigest;
    std::string m_providerHost;
    std::vector<std::string>* m_names = nullptr;
    std::vector<std::string>* m_types = nullptr;
    bool m_loggedIn = false;
    int m_tableIndex = 0;

    bool m_abort = false;
    std::string m_scriptExtension = ".php4";
    std::string m_lastTimestamp;
    bool m_downloading = false;
    bool m_stopped = false;
    std::vector<std::string> m_refused;
    std::vector<std::string> m_failed;
};
