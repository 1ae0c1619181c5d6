#include "app/open_failure.h"

#include <cerrno>
#include <cstring>

#include "io/net_port.h"

wxString SerialOpenFailureText(int rc, int err)
{
    if (rc == NETPORT_UNKNOWN_HOST)
        return err == ETIMEDOUT ? "the host name could not be looked up (no answer)"
                                : "no host of that name is known";
    if (rc == NETPORT_BAD_NAME)
        return "a network port is written socket://host:port or rfc2217://host:port";
    if (rc == -2)
        return "the line settings were refused";
    if (rc != -1)
        return "the port cannot be set up";
    switch (err) {
    case EWOULDBLOCK: // locked by another program
    case EBUSY:       // held exclusively by another program
        return "Port in use by another program";
    case EACCES:
    case EPERM:
        return wxString::FromUTF8("Permission denied \u2014 add your user to the 'dialout' group");
    case ENOENT:
        return "No such file or directory";
    case 0:
        return "cannot open the port";
    default:
        return wxString(std::strerror(err));
    }
}
