#pragma once
/// SIGTERM, SIGINT and SIGHUP close the main window as its close box does, so that the
/// settings are saved and a running log is closed.

class wxApp;

/// Blocks the three signals in the calling thread and in every thread started after it, and
/// waits for them on a thread of its own. Call first in main(), before any other thread.
void WatchCloseSignals();

/// From now on a close signal closes `app`'s top window from its event loop (nullptr: no
/// window yet, or no longer). A signal that came before is carried out now.
void SetCloseSignalTarget(wxApp* app);

/// True once a close signal has come: long loops that run outside the event loop (a file
/// send or save) look at it and stop, so that the close is not kept waiting. Safe from any thread.
bool CloseSignalArrived();
