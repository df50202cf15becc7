// Entry of the console map compiler: prepares the run's temporary cluster database and the log,
// runs the application object and turns its 32-bit result code into the process exit status.
#include <cstdio>
#include <string>
#include <vector>

#include "QVFCreatorCustomerApp/CustomerApp.h"
#include "QVFCreatorCustomerApp/TempClusterDb.h"
#include "VyCommon/XLogger.h"

int main(int argc, char** argv)
{
    TempClusterDb clusterDb;

    XLogger* log = XLogger::Instance();
    log->SetMasks(XLOG_USER, XLOG_USER);
    log->Open(nullptr, nullptr);
    if (clusterDb.DatabasePath().empty())
        log->Log(XLOG_USER, "ERROR: Cannot create a temporary folder in %s!", TempClusterDb::BaseFolder().c_str());

    uint32_t code = 0;
    {
        CustomerApp app(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0)),
                        clusterDb.DatabasePath());
        app.Configure();
        code = app.Execute();
    }
    clusterDb.Remove();

    if (code != 0)
        std::printf("%s\n", ResultCodeLine(code).c_str());
    std::fflush(stdout);
    return ProcessExitStatus(code);
}
