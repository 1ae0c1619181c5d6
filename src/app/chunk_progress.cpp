#include "app/chunk_progress.h"

#include <algorithm>
#include <climits>

#include <wx/log.h>

namespace {
/// Trace mask under which the progress messages of send and save are logged.
const char* const transfer_trace = "transfer";
} // namespace

int ProgressScale::Maximum() const
{
    return total <= 0 ? 1 : total > INT_MAX ? INT_MAX : int(total);
}

int ProgressScale::Value(long long done) const
{
    if (total <= 0 || done <= 0)
        return 0;
    if (done >= total)
        return Maximum();
    if (total > INT_MAX)
        return int(double(done) / double(total) * INT_MAX);
    return int(done);
}

ChunkProgress::ChunkProgress(const wxString& title, const wxString& message, long long total)
    : scale(total),
      dialog(title, message, scale.Maximum(), nullptr, wxPD_CAN_ABORT | wxPD_AUTO_HIDE)
{
}

bool ChunkProgress::Step(long long value, const wxString& message, bool last)
{
    wxLogTrace(transfer_trace, "%s", message);
    auto now = std::chrono::steady_clock::now();
    if (!last && now - shown < std::chrono::milliseconds(50))
        return true;
    shown = now;
    return Show(value, message, last);
}

bool ChunkProgress::Poll(long long value)
{
    auto now = std::chrono::steady_clock::now();
    if (now - shown < std::chrono::milliseconds(100))
        return true;
    shown = now;
    return Show(value, wxEmptyString, false);
}

bool ChunkProgress::Show(long long value, const wxString& message, bool last)
{
    if (finished) // a file that grew past its size: the dialog has ended already
        return true;
    finished = last;
    if (scale.total < 0 && !last)
        return dialog.Pulse(message);
    // Reaching the maximum ends the dialog: only the last chunk may do that.
    const int max = scale.Maximum();
    const int shown_value = last ? max : std::min(scale.Value(value), max - 1);
    return dialog.Update(shown_value, message);
}
