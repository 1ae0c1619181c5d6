// The main window's file commands: send a file, save the output, log received data.
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/progdlg.h>

#include "app/command_ids.h"
#include "app/my_frame.h"
#include "app/ticker.h"
#include "io/timeout_timer.h"
#include "panels/module_base.h"
#include "views/data_view.h"
#include "widgets/my_status_bar.h"

FileSelector file_selector = [](const wxString& message, const wxString& folder,
                                const wxString& file, const wxString& ext,
                                const wxString& wildcard, int flags) {
    return wxFileSelector(message, folder, file, ext, wildcard, flags, nullptr);
};

std::string last_send_file;
std::string last_log_file = "log.dat";

namespace {
/// Trace mask under which the progress messages of send and save are logged.
const char* const transfer_trace = "transfer";

/// A send ends when the device took no byte for this long.
constexpr auto send_stall_limit = std::chrono::seconds(5);

/// The progress dialog counts in int: large totals are scaled down to fit.
struct ProgressScale {
    explicit ProgressScale(long long total) : total(total) {}
    int Maximum() const { return total <= 0 ? 1 : total > INT_MAX ? INT_MAX : int(total); }
    int Value(long long done) const
    {
        if (total > INT_MAX)
            return int(double(done) / double(total) * INT_MAX);
        return done < 0 ? 0 : int(done);
    }
    long long total;
};

/// A progress dialog fed once per chunk. Every chunk's text is traced, but the dialog is
/// updated at most every 50 ms and for the last chunk: an update costs about a millisecond,
/// which would make sending a file to a fast device many times slower than the device.
class ChunkProgress {
public:
    ChunkProgress(const wxString& title, const wxString& message, long long total)
        : scale(total),
          dialog(title, message, scale.Maximum(), nullptr, wxPD_CAN_ABORT | wxPD_AUTO_HIDE)
    {
    }
    /// Reports one chunk; false when the user pressed Cancel.
    bool Step(long long value, const wxString& message, bool last)
    {
        wxLogTrace(transfer_trace, "%s", message);
        auto now = std::chrono::steady_clock::now();
        if (!last && now - shown < std::chrono::milliseconds(50))
            return true;
        shown = now;
        return dialog.Update(scale.Value(value), message);
    }
    /// Keeps the Cancel button alive while nothing moves; false when it was pressed.
    bool Poll(long long value)
    {
        auto now = std::chrono::steady_clock::now();
        if (now - shown < std::chrono::milliseconds(100))
            return true;
        shown = now;
        return dialog.Update(scale.Value(value));
    }
    void Close() { dialog.Hide(); }

private:
    ProgressScale scale;
    wxProgressDialog dialog;
    std::chrono::steady_clock::time_point shown = std::chrono::steady_clock::now();
};
} // namespace

void MyFrame::OnSendFile(wxCommandEvent&)
{
    last_send_file = file_selector("Choose a file to send", "", last_send_file, "", "*.*", 0)
                         .ToStdString();
    if (last_send_file.empty())
        return;
    ticker->Stop();
    SendFile(last_send_file);
    ticker->Start(-1, wxTIMER_CONTINUOUS);
}

int MyFrame::SendFile(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return -1;
    struct stat st;
    const long long size = fstat(fileno(file), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    ChunkProgress progress("Send file", wxString::Format("send %i from %lld Bytes", 0, size),
                           size);
    if (active_panel->IsOpen()) {
        long long sent = 0;
        char chunk[256];
        bool cancelled = false;
        size_t n;
        while (!cancelled && (n = fread(chunk, 1, sizeof chunk, file)) > 0) {
            size_t pos = 0;
            auto last_progress = std::chrono::steady_clock::now();
            while (pos < n && !cancelled) {
                int w = active_panel->WriteDevice(chunk + pos, static_cast<int>(n - pos));
                if (w > 0) {
                    pos += static_cast<size_t>(w);
                    sent += w;
                    last_progress = std::chrono::steady_clock::now();
                    continue;
                }
                // The device refuses bytes: keep Cancel alive, and give up when nothing
                // moves for too long.
                if (w < 0)
                    SleepMs(1);
                if (!progress.Poll(sent - 1)) {
                    cancelled = true;
                } else if (std::chrono::steady_clock::now() - last_progress > send_stall_limit) {
                    wxLogWarning("Sending %s stopped: the device took no data for %d seconds",
                                 path.c_str(), int(send_stall_limit.count()));
                    cancelled = true;
                }
            }
            if (!cancelled &&
                !progress.Step(sent - 1, wxString::Format("Sended Bytes: %lld from %lld", sent, size),
                               sent >= size))
                cancelled = true;
        }
    }
    progress.Close();
    fclose(file);
    return 0;
}

void MyFrame::OnSave(wxCommandEvent&)
{
    SaveOutput(file_selector("Save to file", "", "log.dat", "dat", "*.*", wxFD_SAVE).ToStdString());
}

int MyFrame::SaveOutput(const std::string& path)
{
    const long long total = static_cast<long long>(view->GetDataLength());
    if (path.empty())
        return -1;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0)
        return -2;
    ChunkProgress progress("Save output data",
                           wxString::Format("save %i from %lld Bytes", 0, total), total);
    int result = 0;
    size_t pos = 0;
    long long saved = 0;
    char chunk[1024];
    for (;;) {
        size_t n = view->ReadData(chunk, sizeof chunk, pos);
        if (n == 0)
            break;
        size_t done = 0;
        while (done < n) {
            ssize_t w = write(fd, chunk + done, n - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                result = -3;
                break;
            }
            done += static_cast<size_t>(w);
        }
        if (result)
            break;
        saved += static_cast<long long>(n);
        if (!progress.Step(saved, wxString::Format("Saved Bytes: %lld from %lld", saved, total),
                           saved >= total))
            break;
    }
    progress.Close();
    if (close(fd) != 0 && result == 0)
        result = -3;
    return result;
}

void MyFrame::OnLog(wxCommandEvent& event)
{
    if (event.IsChecked()) {
        if (StartLog() != 0)
            SetToolPressed(ID_LOG, false);
    } else {
        StopLog();
    }
    ShowLogState();
}

int MyFrame::StartLog()
{
    last_log_file =
        file_selector("Log to file", "", last_log_file, "dat", "*.*", wxFD_SAVE).ToStdString();
    if (last_log_file.empty())
        return 1;
    if (log_file) // a log that runs already is ended before the next one starts
        StopLog();
    log_file = fopen(last_log_file.c_str(), "w+b");
    if (!log_file) {
        wxLogWarning("Cannot log to %s: %s", last_log_file.c_str(), std::strerror(errno));
        return 2;
    }
    logged_bytes = 0;
    SetStatusText(wxFileName(last_log_file).GetFullName(), 3);
    SetStatusText("0", 4);
    return 0;
}

int MyFrame::StopLog()
{
    if (!log_file)
        return 1;
    int rc = fclose(log_file);
    log_file = nullptr;
    SetStatusText("", 3);
    SetStatusText("", 4);
    return rc;
}

void MyFrame::ShowLogState()
{
    const bool on = log_file != nullptr;
    status_bar->ShowLogging(on);
    status_bar->SetLogButton(on);
    GetMenuBar()->Check(ID_LOG, on);
}

void MyFrame::WriteLog(const char* bytes, int n)
{
    size_t written = fwrite(bytes, 1, static_cast<size_t>(n), log_file);
    logged_bytes += static_cast<long>(written);
    if (written < static_cast<size_t>(n))
        LogFailed();
}

void MyFrame::FlushLog()
{
    if (log_file && fflush(log_file) != 0)
        LogFailed();
}

void MyFrame::LogFailed()
{
    const int reason = errno;
    wxLogWarning("Writing the log file %s failed (%s): the log is stopped",
                 last_log_file.c_str(), std::strerror(reason));
    StopLog();
    ShowLogState();
}
