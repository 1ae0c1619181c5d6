#include "app/reconnect_watch.h"

ReconnectWatch::ReconnectWatch(std::function<bool()> attempt_) : attempt(std::move(attempt_)) {}

void ReconnectWatch::Begin()
{
    Start(INTERVAL_MS, wxTIMER_CONTINUOUS);
}

void ReconnectWatch::End()
{
    Stop();
}

void ReconnectWatch::Notify()
{
    if (attempt())
        Stop();
}
