#include "io/serial_settings.h"

#include <cstdio>

char ParityLetter(int parity)
{
    static const char letters[] = "NOEMS";
    return parity >= 0 && parity <= 4 ? letters[parity] : '?';
}

std::string SerialSettings::Text() const
{
    char text[64];
    std::snprintf(text, sizeof text, "%i%c%i %i", static_cast<int>(wordlen), ParityLetter(parity),
                  static_cast<int>(stopbits), baudrate);
    return text;
}
