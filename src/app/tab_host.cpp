#include "app/tab_host.h"

// Defined here so that the interface's virtual table is made in one object file only.
TabHost::~TabHost() = default;
