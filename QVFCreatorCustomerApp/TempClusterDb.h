// The temporary cluster database of one console run.
//
// Each run gets a private folder of its own under TEMP (or /tmp when TEMP is unset or empty),
// made with mkdtemp and named "QVFCreator-<process id>-XXXXXX", and keeps its cluster database
// "db.dbs" there; the destructor removes the folder with everything in it (database, backup,
// journal files). Two runs at once therefore never share or delete each other's database. The
// folder is registered with RunCleanup, so a run stopped by a signal removes it too; the
// folders of runs whose process is gone (killed outright) are removed by RemoveStale.
#pragma once

#include <cstdint>
#include <string>

class TempClusterDb {
public:
    TempClusterDb();
    TempClusterDb(const TempClusterDb&) = delete;
    TempClusterDb& operator=(const TempClusterDb&) = delete;
    ~TempClusterDb();

    // Full path of "db.dbs" in the run's folder; empty when the folder could not be made.
    const std::string& DatabasePath() const { return m_databasePath; }
    const std::string& Folder() const { return m_folder; }
    // Where the run's folders are made: TEMP, or /tmp.
    static std::string BaseFolder();
    // Removes the run's folder now (the destructor does it otherwise).
    void Remove();
    // Removes the folders under BaseFolder that belong to this user and to a process that no
    // longer exists; answers how many were removed. Other entries are left alone.
    static int RemoveStale();

    static constexpr const char* kFolderPrefix = "QVFCreator-";

private:
    std::string m_folder;
    std::string m_databasePath;
    uint64_t m_cleanupKey = 0;
};
