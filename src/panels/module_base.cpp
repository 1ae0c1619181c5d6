#include "panels/module_base.h"

wxDEFINE_EVENT(EVT_DEVICE_BACK, wxCommandEvent);
