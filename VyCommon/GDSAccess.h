// Access to the global data store. This program never creates one, so the accessor traces
// its error line and returns null.
#pragma once

void* GDSAccess();
// For completeness: installs a platform context (null removes it).
void SetGDSPlatformContext(void* context);
