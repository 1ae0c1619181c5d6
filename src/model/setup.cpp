#include "model/setup.h"

SetupRecord::SetupRecord()
    : c{0, 0, 0, 0, 0xFF00}
{
    gpib.timeout = 9; // 100 ms for the stored connection; a new device alone defaults to 3 s
}

SetupRecord Setup;
