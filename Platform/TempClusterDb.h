// The temporary cluster database of one compiler run.
//
// Each run gets a private folder of its own under TEMP (or /tmp when TEMP is unset or empty),
// made with mkdtemp and named "<prefix><process id>-XXXXXX" (the console compiler:
// "QVFCreator-", the GUI compiler: "QVFCreatorApp-"), and keeps its cluster database (the
// console compiler's "db.dbs", the GUI compiler's "PoiCluster.dbs") there; the destructor removes the folder with
// everything in it (database, backup, journal files). Two runs at once therefore never share or delete each other's
// database (unless the run keeps it elsewhere with KeepAs). The folder is registered with RunCleanup, so a run stopped by a signal removes it too; the folders of runs
// whose process is gone (killed outright) are removed by RemoveStale.
#pragma once

#include <cstdint>
#include <string>

class TempClusterDb {
public:
    explicit TempClusterDb(const std::string& prefix = kFolderPrefix, const std::string& fileName = kFileName);
    TempClusterDb(const TempClusterDb&) = delete;
    TempClusterDb& operator=(const TempClusterDb&) = delete;
    ~TempClusterDb();

    // Full path of the database in the run's folder; empty when the folder could not be made.
    const std::string& DatabasePath() const { return m_databasePath; }
    const std::string& Folder() const { return m_folder; }
    // Where the run's folders are made: TEMP, or /tmp.
    static std::string BaseFolder();
    // Removes the run's folder now (the destructor does it otherwise).
    void Remove();
    // Moves the database out of the run's folder to target, before the folder goes: a rename, or
    // across file systems a copy beside the target renamed into place, so that target never holds
    // half a database. Missing folders of target are made; a file or link at target is replaced
    // (a link is never written through). False with the reason when there is no database or it
    // cannot be moved.
    bool KeepAs(const std::string& target, std::string& error) const;
    // Removes the folders of this prefix under BaseFolder that belong to this user and to a
    // process that no longer exists; answers how many were removed. Other entries are left alone.
    static int RemoveStale(const std::string& prefix = kFolderPrefix);

    static constexpr const char* kFolderPrefix = "QVFCreator-";
    static constexpr const char* kFileName = "db.dbs";

private:
    std::string m_folder;
    std::string m_databasePath;
    uint64_t m_cleanupKey = 0;
};
