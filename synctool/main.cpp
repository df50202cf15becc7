// tarvixsynctool: the POI sync tool (synctool/SetupApp.h), carrying the two map compilers.
#include "synctool/EmbeddedCompilers.h"
#include "synctool/SetupApp.h"

int main(int argc, char** argv)
{
    SyncTool::RegisterEmbeddedCompilers();
    return SyncTool::SetupApp::Main(argc, argv);
}
