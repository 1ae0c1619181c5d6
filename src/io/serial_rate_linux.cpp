// The free rate of a tty through TCGETS2/TCSETS2. <asm/termbits.h> defines its own struct
// termios, so this file must not see <termios.h>.
#include "io/serial_rate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

PortResult SetTtyFreeRate(int fd, int rate)
{
    if (rate <= 0)
        return PortResult::Failed;
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0)
        return PortResult::Failed;
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ospeed = static_cast<speed_t>(rate);
    t.c_ispeed = static_cast<speed_t>(rate);
    return ioctl(fd, TCSETS2, &t) == 0 ? PortResult::Ok : PortResult::Failed;
}

PortResult GetTtyRate(int fd, int* rate)
{
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0 || t.c_ospeed > 0x7FFFFFFFu)
        return PortResult::Failed;
    *rate = static_cast<int>(t.c_ospeed);
    return PortResult::Ok;
}
