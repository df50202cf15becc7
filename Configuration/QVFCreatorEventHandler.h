// Progress hook of the compiler driver. The driver reports the start and end of a run and every
// step to the process-wide handler; the default handler does nothing. A front end that wants to
// show progress installs its own handler with EventHandler::Set.
#pragma once

class EventHandler {
public:
    virtual ~EventHandler() = default;
    // Paths are 8-bit texts; an empty one when that phase does not run.
    virtual void Start(const char* clusterDbPath, const char* outputPath, const char* programName);
    virtual void End();
    virtual void Step(const char* text);

    // The process-wide handler: the installed one, else a static default instance.
    static EventHandler* Get();
    // Installs a handler (null restores the default); the caller keeps ownership.
    static void Set(EventHandler* handler);
};
