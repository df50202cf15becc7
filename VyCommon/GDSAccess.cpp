/*
 * Keeps one process-wide pointer in an atomic, so threads can set and fetch it without a lock.
 */
#include "VyCommon/GDSAccess.h"

#include <atomic>

#include "VyCommon/Tracer.h"

namespace {
std::atomic<void*> g_platformContext{nullptr};
}

void SetGDSPlatformContext(void* context)
{
    g_platformContext.store(context);
}

void* GDSAccess()
{
    void* context = g_platformContext.load();
    if (!context)
        Tracer::Trace(TRACE_MODULE_GDS, 2, "SkinInterface* GDSAccess: ERROR! No GDS.\n");
    return context;
}
