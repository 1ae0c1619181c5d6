#pragma once
/// Test helpers for the GPIB panel, whose instrument calls run on a worker thread.

#include <gtest/gtest.h>

#include "io/gpib.h"
#include "panels/module_gpib.h"

/// Opens the panel's instrument and waits for the open's result.
inline GpibResult OpenGpibPanel(wxModuleGPIB* panel, const char* name, void* settings)
{
    panel->OpenDevice(name, settings);
    EXPECT_TRUE(panel->WaitForInstrument(30000)) << "the open did not end";
    return panel->LastOpenResult();
}

/// The panel's status refresh, with its request done on the instrument's worker and shown.
inline void UpdateAndWait(wxModuleGPIB* panel, bool force)
{
    panel->UpdateStatus(force);
    panel->WaitForInstrument();
}

/// The panel's read: what was read so far, with the read step it asks for done.
inline int ReadAndWait(wxModuleGPIB* panel, char* buf, int len)
{
    const int n = panel->ReadDevice(buf, len);
    panel->WaitForInstrument();
    return n;
}
