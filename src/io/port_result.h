#pragma once
/// The results of the serial port calls: a local port, a network port and the platform
/// calls below them (in the manner of libserialport's sp_return).

/// What a port call came to.
enum class PortResult {
    Ok,               ///< done
    Failed,           ///< the port or the system refused: for an open, missing, in use, no
                      ///< access or no connection (PortStatus::error says which)
    NotAvailable,     ///< the port has no such thing: no modem lines (a pseudo-terminal), no
                      ///< error counts (a driver or server that keeps none)
    SettingsRefused,  ///< the driver refused the line settings
    RateNotRun,       ///< the driver does not run the port at the rate asked for
    ReadModeRefused,  ///< reads that return at once could not be set
    UnknownHost,      ///< a network port's host name does not resolve
    BadName,          ///< a network port name that is not socket://host:port or rfc2217://host:port
    Connecting,       ///< a connect begun in the background is still under way
};

/// What opening a port came to, with the system's error number behind a failure: the
/// caller reads the reason here, not from errno after the call has gone through other layers.
struct PortStatus {
    PortStatus() = default;
    /// A result and, for a failure, its errno (0 when none is known).
    PortStatus(PortResult result_, int error_ = 0) : result(result_), error(error_) {}

    /// True when the port is open.
    bool Ok() const { return result == PortResult::Ok; }

    PortResult result = PortResult::Ok;
    /// errno of the failure: ENOENT, EBUSY, EACCES, ECONNREFUSED, ETIMEDOUT (with
    /// UnknownHost: the name lookup got no answer), ECANCELED, ...; 0 when none is known.
    int error = 0;
};

inline bool operator==(const PortStatus& status, PortResult result)
{
    return status.result == result;
}

inline bool operator!=(const PortStatus& status, PortResult result)
{
    return status.result != result;
}

inline bool operator==(PortResult result, const PortStatus& status)
{
    return status == result;
}

inline bool operator!=(PortResult result, const PortStatus& status)
{
    return status != result;
}
