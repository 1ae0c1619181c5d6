/*
 * Lets a connection tab send a file to its device, save received bytes or chart points, and log to
 * a file. The paths come from file_selector, and an empty one stands for a cancelled dialog. Saves
 * and exports go through a ReplacingFile that OpenSaveTarget opens; it is committed when
 * everything was written and discarded otherwise. The loops in SendFile and SaveOutput work in
 * small chunks, so that between them they can update a ChunkProgress and notice a cancel or a
 * request to close. Outcomes go to the tab's message line, while the log's state is shown in
 * status fields, lamp, button and menu.
 */
#include "app/file_commands.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/menu.h>

#include "app/chunk_progress.h"
#include "app/close_signals.h"
#include "widgets/window_ids.h"
#include "app/message_text.h"
#include "app/connection_tab.h"
#include "app/ticker.h"
#include "io/replacing_file.h"
#include "io/timeout_timer.h"
#include "panels/module_base.h"
#include "views/chart_pane.h"
#include "views/chart_view.h"
#include "views/data_view.h"
#include "views/store_export.h"
#include "widgets/my_status_bar.h"
#include "widgets/short_text.h"

namespace {
// "All files (*)" comes first: GTK's "*.*" hides files without a dot in their names.
const char* const kAnyFile = "All files (*)|*";
// wxWidgets reads such a string as pairs of description and pattern split by bars, so each text
// needs its pattern after it. The first pair is the one selected at the start.
const char* const kDataFiles = "All files (*)|*|Data files (*.dat)|*.dat";
const char* const kCsvFiles = "All files (*)|*|CSV files (*.csv)|*.csv";
const char* const kTextFiles = "All files (*)|*|Text files (*.txt)|*.txt";
} // namespace

namespace {
/// A send ends when the device took no byte for this long.
constexpr auto send_stall_limit = std::chrono::seconds(5);

/// Why a send or save stops when the program is asked to close meanwhile.
const char* const closing_reason = "the program is closing";

/// A file's name without its folder, as the message line shows it.
wxString FileName(const std::string& path)
{
    // "/tmp/a.bin" gives "a.bin"; a path without a slash is used whole.
    const size_t slash = path.rfind('/');
    return ShortName(slash == std::string::npos ? path : path.substr(slash + 1));
}

} // namespace

// Asked of the tab at each call; no pointer to the connection is kept here.
Connection& FileCommands::connection()
{
    return tab.GetConnection();
}

wxDView* FileCommands::view()
{
    return tab.GetView();
}

wxString AskForFile(const wxString& message, const wxString& folder, const wxString& file,
                    const wxString& ext, const wxString& wildcard, int flags)
{
    return wxFileSelector(message, folder, file, ext, wildcard, flags, nullptr);
}

void FileCommands::OnSendFile(wxCommandEvent&)
{
    last_send_file = file_selector("Choose a file to send", "", last_send_file, "", kAnyFile, 0)
                         .ToStdString();
    if (last_send_file.empty())
        return;
    // A polled device is not read while the send writes to it; a receive thread goes on
    // taking the answers, and the tick goes on showing them.
    const bool polled = !connection().GetPanel()->HasReceiveThread();
    // The value taken before the send decides both the stop here and the restart below, so a tick
    // that was left running is not started again.
    if (polled)
        tab.GetTicker()->Stop();
    tab.BeginTransfer();
    // A negative result comes only from a failed fopen, so errno holds its reason. Later trouble
    // is reported by SendFile itself, which then returns 0.
    if (SendFile(last_send_file) < 0)
        tab.ShowMessage(wxString::Format("Cannot send %s: %s", ShortName(last_send_file),
                                     std::strerror(errno)));
    // For a wxWidgets timer -1 means the interval it had before, so the tick resumes at its old
    // pace.
    if (polled)
        tab.GetTicker()->Start(-1, wxTIMER_CONTINUOUS);
    tab.EndTransfer();
}

// Reads the file in chunks and offers each to the device until all of it is taken. Two variables
// carry the outcome: failure holds a reason worth telling, and cancelled ends both loops. A cancel
// by the user sets only the second, which is how the messages at the end tell the cases apart.
int FileCommands::SendFile(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return -1;
    // Pipes, devices and files under /proc have no size to go by (they read 0): such a
    // file is sent until its end with a pulsing gauge. So is a file that grows meanwhile.
    struct stat st;
    // The order matters: st is filled only when fstat succeeds. An empty regular file counts as
    // unsized too, which also keeps a total of 0 away from the progress.
    const bool sized = fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    const long long size = sized ? static_cast<long long>(st.st_size) : 0;
    ChunkProgress progress("Send file", wxString::Format("send %i from %lld Bytes", 0, size),
                           sized ? size : -1);
    long long sent = 0;
    bool cancelled = false;
    wxString failure; // why the send ended early, for the message line
    wxModuleBase* const device = connection().GetPanel();
    // A closed device skips the loop but still passes through the common end, so the file is
    // closed and the message names 0 bytes sent.
    if (!device->IsOpen()) {
        failure = "not connected";
    } else {
        // Show Sent notes the file, not its bytes.
        const wxString note = sized ? wxString::Format("Sending file %s (%lld bytes)",
                                                       FileName(path), size)
                                    : wxString::Format("Sending file %s", FileName(path));
        const wxScopedCharBuffer text = note.ToUTF8();
        tab.ShowSent(text.data(), text.length(), true);
        // Progress is stepped once per chunk, so a small chunk keeps Cancel responsive on a slow
        // line. A file of 1000 bytes goes out as 256, 256, 256 and 232.
        char chunk[256];
        size_t n;
        while (!cancelled && (n = fread(chunk, 1, sizeof chunk, file)) > 0) {
            size_t pos = 0;
            auto last_progress = std::chrono::steady_clock::now();
            while (pos < n && !cancelled) {
                // The device may take only part of what is offered. If it takes 100 of 256 bytes,
                // the next call offers the remaining 156 from offset 100.
                int w = device->WriteDevice(chunk + pos, static_cast<int>(n - pos));
                if (w > 0) {
                    pos += static_cast<size_t>(w);
                    sent += w;
                    // The stall limit counts from the last accepted byte, not from the start of
                    // the chunk, so a slow device that keeps taking bytes is not given up.
                    last_progress = std::chrono::steady_clock::now();
                    continue;
                }
                // The device refuses bytes: keep Cancel alive, and give up when nothing
                // moves for too long.
                if (w < 0)
                    SleepMs(1);
                // A close request is looked at first, so its reason is reported even when the user
                // cancels or the stall limit passes in the same round.
                if (tab.IsCloseRequested()) {
                    failure = closing_reason;
                    cancelled = true;
                } else if (!progress.Poll(sent)) {
                    cancelled = true;
                } else if (std::chrono::steady_clock::now() - last_progress > send_stall_limit) {
                    failure = wxString::Format("the device took no data for %d seconds",
                                               int(send_stall_limit.count()));
                    cancelled = true;
                }
            }
            if (cancelled)
                break;
            // A file that grew can push sent beyond size, hence the comparison with >=. Without a
            // size, feof turns true only after a read met the end: a pipe giving exactly 256 bytes
            // is not at its end after that chunk, and the next fread returns 0 and ends the loop.
            const bool at_end = sized ? sent >= size : feof(file) != 0;
            const wxString text = sized ? wxString::Format("Sended Bytes: %lld from %lld", sent, size)
                                        : wxString::Format("Sended Bytes: %lld", sent);
            cancelled = !progress.Step(sent, text, at_end);
            // With the last byte already sent, a close request no longer turns the send into a
            // failure.
            if (tab.IsCloseRequested() && !at_end) {
                failure = closing_reason;
                cancelled = true;
            }
        }
        // fread returns 0 both at the end and on an error; only ferror tells a broken read from a
        // finished file.
        if (ferror(file))
            failure = wxString::Format("reading the file failed (%s)", std::strerror(errno));
    }
    progress.Close();
    fclose(file);
    // A reason outranks a plain cancel, since some failures set cancelled as well.
    if (!failure.empty())
        tab.ShowMessage(wxString::Format("Sending %s stopped after %s bytes: %s", ShortName(path),
                                     ByteCount(sent), failure));
    else if (cancelled)
        tab.ShowMessage(wxString::Format("Sending %s was cancelled after %s bytes", ShortName(path),
                                     ByteCount(sent)));
    else
        tab.ShowMessage(wxString::Format("Sent %s bytes of %s", ByteCount(sent), FileName(path)));
    return 0;
}

void FileCommands::OnSave(wxCommandEvent&)
{
    const std::string path =
        file_selector("Save to file", "", "log.dat", "dat", kDataFiles, wxFD_SAVE | wxFD_OVERWRITE_PROMPT)
            .ToStdString();
    // A cancelled dialog still runs through this pair; SaveOutput then returns -1 without opening
    // anything.
    tab.BeginTransfer();
    SaveOutput(path);
    tab.EndTransfer();
}

int FileCommands::SaveOutput(const std::string& path)
{
    // Exactly the bytes held now are saved: what arrives meanwhile is not part of it.
    return SaveOutput(path, 0, view()->GetDataLength());
}

// The log is checked before Open, so the file it is writing to is never opened for replacement.
// Callers can simply return on false, because the message has been shown.
bool FileCommands::OpenSaveTarget(const std::string& path, ReplacingFile& file)
{
    if (connection().IsLogFile(path)) {
        tab.ShowMessage(wxString::Format("Cannot save to %s: the running log writes to that file",
                                     ShortName(path)));
        return false;
    }
    if (!file.Open(path)) {
        tab.ShowMessage(wxString::Format("Cannot save to %s: %s", ShortName(path), std::strerror(errno)));
        return false;
    }
    return true;
}

// Copies the received bytes of the range through a small buffer into the replacing file. The total
// counts received bytes, not end minus start, so it can be smaller than the range when sent notes
// lie in it.
int FileCommands::SaveOutput(const std::string& path, uint64_t start, uint64_t end)
{
    // The received bytes only: notes of what was sent (Show Sent) are left out.
    const long long total =
        static_cast<long long>(view()->GetBuffer().ReceivedIn(start, end));
    if (path.empty())
        return -1;
    ReplacingFile file;
    if (!OpenSaveTarget(path, file))
        return -2;
    ChunkProgress progress("Save output data",
                           wxString::Format("save %i from %lld Bytes", 0, total), total);
    int result = 0;
    wxString failure; // why the save ended early
    uint64_t pos = start;
    long long saved = 0;
    char chunk[1024];
    while (saved < total) {
        // The last chunk is cut to what remains: 2500 bytes go as 1024, 1024 and 452.
        const size_t want = static_cast<size_t>(std::min<long long>(sizeof chunk, total - saved));
        // The loop does not move pos itself; it relies on ReadReceived to advance it past the
        // bytes read.
        size_t n = view()->GetBuffer().ReadReceived(chunk, want, pos, end);
        // The total was counted before the loop, so running dry early means bytes have left the
        // buffer since. Without this exit the loop would never reach its total.
        if (n == 0) {
            failure = "the output was cleared meanwhile";
            break;
        }
        std::string why;
        if (!file.WriteAll(chunk, n, why)) {
            result = -3;
            failure = why;
            break;
        }
        saved += static_cast<long long>(n);
        const bool cancelled =
            !progress.Step(saved, wxString::Format("Saved Bytes: %lld from %lld", saved, total),
                           saved >= total);
        // A close request after the last chunk is ignored and the complete file is committed. A
        // cancel is treated differently: it drops the save even when it comes at the last step.
        if (tab.IsCloseRequested() && saved < total) {
            failure = closing_reason;
            break;
        }
        if (cancelled) {
            failure = "cancelled";
            break;
        }
    }
    progress.Close();
    // Commit is tried only when nothing failed before. With no received bytes in the range the
    // loop is skipped and an empty file is committed.
    if (failure.empty() && !file.Commit()) {
        result = -3;
        failure = std::strerror(errno);
    }
    if (!failure.empty()) {
        // Only what was complete takes the old file's place.
        const bool kept = !file.IsDirect();
        // A target written directly may already hold some of the new bytes, so the claim that
        // nothing was saved is made only for the other kind.
        file.Discard();
        tab.ShowMessage(wxString::Format("Saving to %s stopped after %s of %s bytes: %s%s",
                                     ShortName(path), ByteCount(saved), ByteCount(total), failure,
                                     kept ? "; nothing was saved" : ""));
    } else {
        tab.ShowMessage(wxString::Format("Saved %s bytes to %s", ByteCount(saved), ShortName(path)));
    }
    return result;
}

// The event carries the state the user asked for, which may not be reached. ShowLogState therefore
// runs last in both cases and sets the controls from what the connection reports.
void FileCommands::OnLog(wxCommandEvent& event)
{
    if (event.IsChecked()) {
        if (StartLog() != 0)
            tab.SetToolPressed(ID_LOG, false);
    } else {
        StopLog();
    }
    ShowLogState();
}

int FileCommands::StartLog()
{
    const std::string path = file_selector("Log to file", "", connection().GetLogFile(), "dat",
                                           kDataFiles, wxFD_SAVE | wxFD_OVERWRITE_PROMPT)
                                 .ToStdString();
    connection().SetLogFile(path);
    if (path.empty())
        return 1;
    // A failed start may or may not have ended the log that ran before. Comparing the state before
    // and after clears the fields only if it ended; otherwise they go on describing the running
    // log.
    const bool was_logging = connection().IsLogging();
    if (!connection().StartLog()) {
        if (was_logging && !connection().IsLogging()) { // the old log was ended
            tab.SetStatusText("", MyStatusBar::LOG_FILE_FIELD);
            tab.SetStatusText("", MyStatusBar::COUNT_FIELD);
        }
        return 2;
    }
    tab.SetStatusText(wxFileName(path).GetFullName(), MyStatusBar::LOG_FILE_FIELD);
    tab.SetStatusText(ByteCountText(0), MyStatusBar::COUNT_FIELD);
    return 0;
}

int FileCommands::StopLog()
{
    // With no log running the fields are left alone. Any other result clears them, even when
    // closing reported an error, and is passed to the caller.
    int rc = connection().StopLog();
    if (rc == 1)
        return 1;
    tab.SetStatusText("", MyStatusBar::LOG_FILE_FIELD);
    tab.SetStatusText("", MyStatusBar::COUNT_FIELD);
    return rc;
}

void FileCommands::ShowLogState()
{
    const bool on = connection().IsLogging();
    // Either bar can be absent, so each is tested on its own.
    if (MyStatusBar* bar = tab.GetMyStatusBar()) {
        bar->ShowLogging(on);
        bar->SetLogButton(on);
    }
    if (wxMenuBar* bar = tab.GetMenuBar())
        bar->Check(ID_LOG, on);
}

void FileCommands::CheckLog()
{
    // Zero means no failure. Other values are errno numbers, as strerror below expects.
    const int reason = connection().TakeLogFailure();
    if (!reason)
        return;
    tab.ShowMessage(wxString::Format("Writing the log file %s failed (%s): the log is stopped",
                                       connection().GetLogFile().c_str(), std::strerror(reason)));
    tab.SetStatusText("", MyStatusBar::LOG_FILE_FIELD);
    tab.SetStatusText("", MyStatusBar::COUNT_FIELD);
    ShowLogState();
}

void FileCommands::OnSaveSelection(wxCommandEvent&)
{
    if (!view()->HasSelection()) {
        tab.ShowMessage("Nothing is selected in the output view");
        return;
    }
    // The bounds are read before the dialog opens, so the range saved is the one selected when the
    // command was given.
    const uint64_t start = view()->GetSelectionStart(), end = view()->GetSelectionEnd();
    const std::string path = file_selector("Save selection to file", "", "selection.dat", "dat",
                                           kDataFiles, wxFD_SAVE | wxFD_OVERWRITE_PROMPT)
                                 .ToStdString();
    tab.BeginTransfer();
    SaveOutput(path, start, end);
    tab.EndTransfer();
}

int FileCommands::SaveWithTimestamps(const std::string& path)
{
    // The lambda captures by reference, which holds because WriteReplacing calls it before
    // returning and does not keep it.
    const int result = WriteReplacing(path, "Saving to %s failed: %s%s", "; nothing was saved",
                                      [&](const ByteSink& write) {
        return WriteWithTimestamps(view()->GetBuffer(), tab.Settings().joincrlf, write);
    });
    if (result == 0)
        tab.ShowMessage(wxString::Format("Saved the output with timestamps to %s", ShortName(path)));
    return result;
}

// Runs produce with a sink that writes to the replacing file, then commits or discards it. Callers
// add a message only for 0: the other results were either explained already or mean a cancelled
// dialog.
int FileCommands::WriteReplacing(const std::string& path, const char* failed_format,
                                 const char* kept_text,
                                 const std::function<bool(const ByteSink&)>& produce)
{
    if (path.empty())
        return -1;
    ReplacingFile file;
    if (!OpenSaveTarget(path, file))
        return -2;
    wxString failure;
    const bool ok = produce([&](const char* bytes, size_t n) {
        std::string why;
        if (!file.WriteAll(bytes, n, why))
            failure = why;
        // Once a write has failed this stays false, even if the producer calls again and that
        // write succeeds, so a file with a gap is not committed.
        return failure.empty();
    });
    if (ok && failure.empty() && !file.Commit())
        failure = std::strerror(errno);
    if (failure.empty())
        return 0;
    const bool kept = !file.IsDirect();
    file.Discard();
    // The format must hold three %s, for name, reason and kept text in that order; the last may be
    // empty.
    tab.ShowMessage(wxString::Format(failed_format, ShortName(path), failure,
                                       kept ? kept_text : ""));
    return -3;
}

void FileCommands::OnSaveTimestamps(wxCommandEvent&)
{
    SaveWithTimestamps(file_selector("Save with timestamps", "", "output.txt", "txt", kTextFiles,
                                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT)
                           .ToStdString());
}

void FileCommands::OnExportChart(wxCommandEvent&)
{
    if (tab.GetChartPane()->GetChart()->GetData().IsEmpty()) {
        tab.ShowMessage("The chart has no points to export");
        return;
    }
    const std::string path = file_selector("Export chart data", "", "chart.csv", "csv",
                                           kCsvFiles, wxFD_SAVE | wxFD_OVERWRITE_PROMPT)
                                 .ToStdString();
    ExportChart(path);
}

int FileCommands::ExportChart(const std::string& path)
{
    const int result = WriteReplacing(path, "Exporting the chart to %s failed: %s%s",
                                      "; the file was left as it was", [&](const ByteSink& write) {
        // WriteCsv hands out strings while the sink wants pointer and length. Passing the sink's
        // result back lets a failed write stop the export.
        return tab.GetChartPane()->GetChart()->GetData().WriteCsv(
            [&](const std::string& part) { return write(part.data(), part.size()); });
    });
    if (result == 0)
        tab.ShowMessage(wxString::Format("Exported the chart data to %s", ShortName(path)));
    return result;
}
