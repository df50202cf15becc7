// Entry of the console map compiler: prepares the run's temporary cluster database and the log,
// runs the application object and turns its 32-bit result code into the process exit status.
// Whatever ends the run (success, failure, an exception, SIGTERM/SIGINT/SIGHUP) removes the
// run's temporary folder and temporary map file; QVF_KEEP_CLUSTER_DB names a file that keeps the
// cluster database.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "Platform/RunCleanup.h"
#include "Platform/TempClusterDb.h"
#include "QVFCreatorCustomerApp/CustomerApp.h"
#include "VyCommon/SignalGuard.h"
#include "VyCommon/XLogger.h"

namespace {

// QVF_KEEP_CLUSTER_DB=FILE keeps the run's cluster database as FILE (for cluster_dump).
void KeepClusterDb(const TempClusterDb& clusterDb)
{
    const char* target = std::getenv("QVF_KEEP_CLUSTER_DB");
    if (target == nullptr || target[0] == '\0')
        return;
    XLogger* log = XLogger::Instance();
    std::string error;
    if (clusterDb.KeepAs(target, error))
        log->Log(XLOG_USER, "Cluster database kept as %s", target);
    else
        log->Log(XLOG_USER, "ERROR: The cluster database cannot be kept as %s: %s", target, error.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    SignalGuard signals; // first: every thread of the run inherits the blocked signals

    XLogger* log = XLogger::Instance();
    log->SetMasks(XLOG_USER, XLOG_USER);
    log->Open(nullptr, nullptr);

    // Folders of earlier runs that were killed outright.
    TempClusterDb::RemoveStale();
    TempClusterDb clusterDb;
    if (clusterDb.DatabasePath().empty())
        log->Log(XLOG_USER, "ERROR: Cannot create a temporary folder in %s!", TempClusterDb::BaseFolder().c_str());

    uint32_t code = kRunFailed;
    try {
        CustomerApp app(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0)),
                        clusterDb.DatabasePath());
        app.Configure();
        code = app.Execute();
    } catch (const std::exception& e) {
        log->Log(XLOG_USER, "ERROR: Unexpected failure: %s", e.what());
        log->Log(XLOG_USER, "Internal Error occured!");
        code = kRunFailed;
    } catch (...) {
        log->Log(XLOG_USER, "ERROR: Unexpected failure!");
        log->Log(XLOG_USER, "Internal Error occured!");
        code = kRunFailed;
    }
    KeepClusterDb(clusterDb);
    clusterDb.Remove();
    RunCleanup::RemoveAll();

    if (code != 0)
        std::printf("%s\n", ResultCodeLine(code).c_str());
    std::fflush(stdout);
    return ProcessExitStatus(code);
}
