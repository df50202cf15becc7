/*
 * Holds the process-wide progress handler as a plain pointer that is not deleted here, so an
 * installed handler must live until it is replaced.
 */
#include "Configuration/QVFCreatorEventHandler.h"

namespace {

EventHandler g_defaultEventHandler;
EventHandler* g_eventHandler = nullptr;

} // namespace

void EventHandler::Start(const char*, const char*, const char*) {}
void EventHandler::End() {}
void EventHandler::Step(const char*) {}

EventHandler* EventHandler::Get()
{
    return g_eventHandler != nullptr ? g_eventHandler : &g_defaultEventHandler;
}

void EventHandler::Set(EventHandler* handler)
{
    g_eventHandler = handler;
}
