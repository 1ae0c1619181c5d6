#pragma once
/// The progress dialog of a file send or save, fed once per chunk.

#include <chrono>

#include <wx/progdlg.h>

/// Maps a byte count onto the dialog's int range: large totals are scaled down, and a value
/// past the total (a file that grew) stays at the end.
struct ProgressScale {
    explicit ProgressScale(long long total) : total(total) {}
    /// The dialog's maximum (1 for an empty or unknown total).
    int Maximum() const;
    /// The dialog value for a byte count, always within 0 .. Maximum().
    int Value(long long done) const;
    long long total;
};

/// A progress dialog fed once per chunk. Every chunk's text is traced, but the dialog is
/// updated at most every 50 ms and for the last chunk: an update costs about a millisecond,
/// which would make sending a file to a fast device many times slower than the device.
/// With an unknown total (a pipe, a file under /proc) the gauge pulses.
class ChunkProgress {
public:
    /// total < 0: unknown.
    ChunkProgress(const wxString& title, const wxString& message, long long total);
    /// Reports one chunk; false when the user pressed Cancel. The gauge reaches its end
    /// (and the dialog hides itself) only with the last chunk.
    bool Step(long long value, const wxString& message, bool last);
    /// Keeps the Cancel button alive while nothing moves; false when it was pressed.
    bool Poll(long long value);
    void Close() { dialog.Hide(); }
    /// The value the gauge shows now.
    int GaugeValue() const { return dialog.GetValue(); }
    int GaugeRange() const { return dialog.GetRange(); }

private:
    bool Show(long long value, const wxString& message, bool last);

    ProgressScale scale;
    wxProgressDialog dialog;
    std::chrono::steady_clock::time_point shown = std::chrono::steady_clock::now();
    bool finished = false; ///< the gauge reached its end
};
