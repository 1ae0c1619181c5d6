/*
 * Defines the three event types that panels send upwards.
 */
#include "panels/module_base.h"

wxDEFINE_EVENT(EVT_PANEL_MESSAGE, wxCommandEvent);
wxDEFINE_EVENT(EVT_GPIB_ADDRESS, wxCommandEvent);
wxDEFINE_EVENT(EVT_GPIB_OPENED, wxCommandEvent);
