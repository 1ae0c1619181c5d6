/*
 * Tests sending a file to the device, saving the held output and logging what is received, each on
 * the active tab of a real frame whose port is a pseudo-terminal. Commands run as menu or button
 * events with a stubbed file dialog, or by direct calls whose result codes are checked. Outcomes
 * are read back from the far end, the files on disk, the message text, the status bar and the
 * collected log. A send holds the calling thread until it ends, so tests that need a live far end
 * run it on a second thread, joined before the test's locals go.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/filedlg.h>

#include "app/frame_fixture.h"
#include "app/message_text.h"
#include "widgets/awx_led.h"
#include "widgets/my_status_bar.h"

namespace {

// Makes n bytes in which a lost, repeated or swapped block shows up. As 7 is odd, each full run of
// 256 bytes holds every byte value once, and i / 256 shifts each run by one: byte 0 is 0, byte 256
// is (1792 + 1) & 0xFF = 1. The pattern repeats only after 65536 bytes.
std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return s;
}

// Fixture for the file commands: it replaces the file dialog by a scripted answer and turns on the
// trace messages that carry the progress of a transfer.
class FileCommands : public Frame {
protected:
    void SetUp() override
    {
        Frame::SetUp();
        // Trace messages are dropped unless their mask is on. Masks belong to the whole process,
        // so TearDown takes this one off again, or later tests would trace as well.
        wxLog::AddTraceMask("transfer");
        Start();
    }
    void TearDown() override
    {
        wxLog::RemoveTraceMask("transfer");
        Frame::TearDown();
    }
    /// The next file dialog answers `path` ("" = Cancel) and records what it was asked.
    void Answer(const std::string& path)
    {
        // The path is captured by value, so the answer outlives this call. It stays in place until
        // the next Answer replaces it, and a test that opens several dialogs may set it once.
        frame->SetFileSelector([this, path](const wxString& message, const wxString& folder,
                                            const wxString& file, const wxString& ext,
                                            const wxString& wildcard, int flags) {
            // The request is kept as one line, message|folder|file|extension|wildcard|mode, so a
            // test can compare everything the dialog was asked for at once.
            asked = (message + "|" + folder + "|" + file + "|" + ext + "|" + wildcard + "|" +
                     (flags & wxFD_SAVE ? "save" : "open") +
                     (flags & wxFD_OVERWRITE_PROMPT ? "+ask" : ""))
                        .ToStdString();
            return wxString(path);
        });
    }
    /// Progress messages of send and save, a line each.
    std::string Progress(const std::string& log, const char* prefix)
    {
        std::string lines;
        size_t at = 0;
        while ((at = log.find(prefix, at)) != std::string::npos) {
            // If the last line has no newline, end is npos: substr then takes the rest of the
            // text, and the next find from npos fails, which ends the loop.
            size_t end = log.find('\n', at);
            lines += log.substr(at, end - at) + "|";
            at = end;
        }
        return lines;
    }
    /// Runs the send command with the file dialog answered, reading the far end meanwhile.
    std::string SendThroughDialog(const std::string& path, size_t expect)
    {
        // The reader must run before the command starts: the command returns only when the send is
        // over, and a pseudo-terminal buffers far less than a large file. With nothing expected,
        // the reader collects whatever comes, so stray bytes fail the comparison.
        auto far = std::async(std::launch::async, [&] {
            return expect ? pty.Receive(expect, 10000) : pty.ReceiveAll(300);
        });
        Answer(path);
        Command(ID_SEND_FILE);
        return far.get();
    }
    MyStatusBar* Bar() { return frame->GetMyStatusBar(); }
    void StartLogThroughDialog(const std::string& path)
    {
        Answer(path);
        Command(ID_LOG, true);
    }

    // What the latest dialog was asked, as written by the selector that Answer installs. It is
    // empty until a dialog opens.
    std::string asked;
};

TEST_F(FileCommands, SendsFilesInChunksWithProgress)
{
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    struct Case {
        size_t size;
        const char* progress;
    };
    // Sending goes in steps of 256 bytes with one message after each: 600 bytes give 256, 512 and
    // then 600, the last step being the 88 bytes left. An empty file gives no message.
    const Case cases[] = {
        {0, ""},
        {600, "Sended Bytes: 256 from 600|Sended Bytes: 512 from 600|Sended Bytes: 600 from 600|"},
    };
    for (const Case& c : cases) {
        std::string path = dir.file("send" + std::to_string(c.size) + ".bin");
        std::string data = Pattern(c.size);
        WriteFileBytes(path, data);
        LogCollector log;
        EXPECT_EQ(SendThroughDialog(path, c.size), data);
        EXPECT_EQ(Progress(log.Text(), "Sended Bytes"), c.progress);
        EXPECT_EQ(ActiveTab().GetFileCommands().GetLastSendFile(), path);
    }
    // This is the request of the second send. It proposes the file sent before it, with its full
    // path in the file field and the folder left empty.
    EXPECT_EQ(asked, "Choose a file to send||" + dir.file("send0.bin") + "||All files (*)|*|open");
    EXPECT_EQ(pty.ReceiveAll(100), "");
}

TEST_F(FileCommands, SendsAMebibyteUnchanged)
{
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    std::string path = dir.file("big.bin");
    // 1 << 20 is 1048576 bytes, or 4096 full steps of 256.
    std::string data = Pattern(1 << 20);
    WriteFileBytes(path, data);
    LogCollector log;
    std::string got = SendThroughDialog(path, data.size());
    EXPECT_EQ(got.size(), data.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print a mebibyte of binary data; the
    // size check above gives the useful number.
    EXPECT_TRUE(got == data);
    EXPECT_NE(log.Text().find("Sended Bytes: 1048576 from 1048576"), std::string::npos);
}

TEST_F(FileCommands, SendWhileDisconnectedOrCancelledWritesNothing)
{
    std::string path = dir.file("a.txt");
    WriteFileBytes(path, "hello");
    LogCollector log;
    Answer(path);
    Command(ID_SEND_FILE);
    // The port is not open yet. The file is chosen all the same, and the refusal is reported as a
    // send that stopped at 0 bytes.
    EXPECT_EQ(frame->GetMessageText(), "Sending " + path + " stopped after 0 bytes: not connected");
    Command(ID_OPEN);
    Answer("");
    Command(ID_SEND_FILE);
    // Neither the send without a connection nor the cancelled one is remembered as the last file
    // sent.
    EXPECT_EQ(ActiveTab().GetFileCommands().GetLastSendFile(), "");
    EXPECT_EQ(pty.ReceiveAll(150), "");
    EXPECT_EQ(Progress(log.Text(), "Sended Bytes"), "");
    // A file that cannot be opened gives -1; the same case through the dialog below checks the
    // message shown to the user.
    EXPECT_EQ(ActiveTab().GetFileCommands().SendFile(dir.file("missing")), -1);
    Answer(dir.file("missing"));
    Command(ID_SEND_FILE);
    EXPECT_EQ(frame->GetMessageText(),
              "Cannot send " + dir.file("missing") + ": No such file or directory");
}

TEST_F(FileCommands, SavesEveryHeldByteInChunks)
{
    std::string empty = dir.file("empty.dat");
    // Saving with nothing held is a success: it returns 0 and still creates the file, with no
    // bytes in it.
    EXPECT_EQ(ActiveTab().GetFileCommands().SaveOutput(empty), 0);
    struct stat st;
    ASSERT_EQ(stat(empty.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);

    std::string data = Pattern(2500);
    ActiveTab().GetView()->AppendData(data.data(), data.size());
    std::string path = dir.file("out.dat");
    LogCollector log;
    // The mask decides the mode of a new file, so it is fixed here to make the mode check below
    // independent of the environment. It applies to the whole process and is put back right after
    // the save.
    mode_t old_mask = umask(022);
    Answer(path);
    Command(ID_SAVE);
    umask(old_mask);
    EXPECT_EQ(asked, "Save to file||log.dat|dat|All files (*)|*|Data files (*.dat)|*.dat|save+ask");
    EXPECT_EQ(ReadFileBytes(path), data);
    // Saving goes in steps of 1024 bytes: 2500 bytes give 1024, 2048 and 2500, the last step being
    // 452 bytes.
    EXPECT_EQ(Progress(log.Text(), "Saved Bytes"),
              "Saved Bytes: 1024 from 2500|Saved Bytes: 2048 from 2500|Saved Bytes: 2500 from 2500|");
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u); // 0666 less the mask
}

TEST_F(FileCommands, SaveKeepsEveryByteValueAndReportsFailures)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    ActiveTab().GetView()->AppendData(all.data(), all.size());
    std::string path = dir.file("all.dat");
    // The old file is longer than the 256 bytes saved, so any part of it that survived would show
    // at the end.
    WriteFileBytes(path, std::string(5000, 'x')); // replaced, not appended to
    EXPECT_EQ(ActiveTab().GetFileCommands().SaveOutput(path), 0);
    EXPECT_EQ(ReadFileBytes(path), all);
    EXPECT_EQ(frame->GetMessageText(), "Saved 256 bytes to " + path);

    // The dialog was cancelled: nothing more is said.
    EXPECT_EQ(ActiveTab().GetFileCommands().SaveOutput(""), -1);
    EXPECT_EQ(frame->GetMessageText(), "Saved 256 bytes to " + path);
    // The results tell failures apart: -1 for no file chosen, -2 for a file that cannot be written
    // to from the start, -3 for a write that fails once the file is open.
    EXPECT_EQ(ActiveTab().GetFileCommands().SaveOutput(dir.file("no/such/folder/x.dat")), -2);
    EXPECT_EQ(frame->GetMessageText(),
              "Cannot save to " + dir.file("no/such/folder/x.dat") + ": No such file or directory");
    // /dev/full opens normally and refuses each write with "No space left on device", which
    // reaches the write failure without filling a disk.
    EXPECT_EQ(ActiveTab().GetFileCommands().SaveOutput("/dev/full"), -3);
    EXPECT_EQ(frame->GetMessageText(),
              "Saving to /dev/full stopped after 0 of 256 bytes: No space left on device");
}

TEST_F(FileCommands, LogHoldsExactlyWhatCameWhileItRan)
{
    std::string path = dir.file("session.log");
    WriteFileBytes(path, "old contents that must go");
    Command(ID_OPEN);
    Receive(std::string(300, 'a')); // before the log
    // Without a log, field 4 counts the received bytes. Once a log starts, it counts the logged
    // bytes from 0, so these 300 must not appear there.
    EXPECT_EQ(Field(4), "300 B");

    StartLogThroughDialog(path);
    EXPECT_EQ(asked, "Log to file||log.dat|dat|All files (*)|*|Data files (*.dat)|*.dat|save+ask");
    ASSERT_TRUE(ActiveTab().GetConnection().IsLogging());
    EXPECT_EQ(ReadFileBytes(path), ""); // an existing file is emptied
    EXPECT_EQ(Field(3), "session.log");
    EXPECT_EQ(Field(4), "0 B");
    // The lamp's state is 2 while a log runs and 0 when none does.
    EXPECT_EQ(Bar()->GetLogLed()->GetState(), 2);
    EXPECT_EQ(Bar()->GetLogButton()->GetLabel(), "Stop Log");
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_LOG));

    std::string data = Pattern(200);
    Receive(data);
    EXPECT_TRUE(FieldShows(4, "200 B")) << Field(4); // the logged count, not the received one
    EXPECT_EQ(ReadFileBytes(path), data); // on disk after the tick, before the log stops

    // Closing the connection does not end the log, and the lamp keeps saying so.
    Command(ID_CLOSE);
    EXPECT_TRUE(ActiveTab().GetConnection().IsLogging());
    EXPECT_EQ(Bar()->GetLogLed()->GetState(), 2);
    Command(ID_OPEN);
    Receive("xyz");

    Command(ID_LOG, false);
    EXPECT_FALSE(ActiveTab().GetConnection().IsLogging());
    // The log went on across the close and reopen: the second part follows the first in the same
    // file.
    EXPECT_EQ(ReadFileBytes(path), data + "xyz");
    EXPECT_EQ(Field(3), "");
    EXPECT_EQ(Field(4), "");
    EXPECT_EQ(Bar()->GetLogLed()->GetState(), 0);
    EXPECT_EQ(Bar()->GetLogButton()->GetLabel(), "Start Log");
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_LOG));
    // Stopping when no log runs returns 1 and is otherwise harmless to call.
    EXPECT_EQ(ActiveTab().GetFileCommands().StopLog(), 1);
}

TEST_F(FileCommands, StatusBarButtonRunsTheLogCommand)
{
    std::string path = dir.file("button.log");
    wxCommandEvent event(wxEVT_BUTTON, ID_LOG_BUTTON);
    event.SetEventObject(Bar()->GetLogButton());
    // The log command asks for its file once the click has been handled.
    auto click = [&] {
        Bar()->GetEventHandler()->ProcessEvent(event);
        // The click only queues the log command. Without this call it would not have run when the
        // checks after click() are made.
        wxTheApp->ProcessPendingEvents();
    };
    // Cancelled: nothing runs and the button stays as it was.
    Answer("");
    click();
    EXPECT_FALSE(ActiveTab().GetConnection().IsLogging());
    EXPECT_EQ(Bar()->GetLogButton()->GetLabel(), "Start Log");
    EXPECT_EQ(Bar()->GetLogLed()->GetState(), 0);

    Answer(path);
    click();
    EXPECT_TRUE(ActiveTab().GetConnection().IsLogging());
    EXPECT_EQ(Bar()->GetLogButton()->GetLabel(), "Stop Log");
    // The same button stops a running log, so this click needs no new answer.
    click();
    EXPECT_FALSE(ActiveTab().GetConnection().IsLogging());
    EXPECT_EQ(Bar()->GetLogButton()->GetLabel(), "Start Log");
    EXPECT_EQ(Bar()->GetLogLed()->GetState(), 0);
}

TEST_F(FileCommands, FailedLogStartOrWriteStopsTheLogAndSaysWhy)
{
    LogCollector log;
    StartLogThroughDialog(dir.file("no/such/dir/x.log"));
    EXPECT_EQ(frame->GetMessageText(),
              "Cannot log to " + dir.file("no/such/dir/x.log") + ": No such file or directory");
    EXPECT_FALSE(ActiveTab().GetConnection().IsLogging());
    EXPECT_EQ(Bar()->GetLogLed()->GetState(), 0);
    EXPECT_EQ(Bar()->GetLogButton()->GetLabel(), "Start Log");

    Command(ID_OPEN);
    // Opening /dev/full succeeds, so the log does start; only the first received bytes make it
    // fail.
    StartLogThroughDialog("/dev/full");
    ASSERT_TRUE(ActiveTab().GetConnection().IsLogging());
    Receive("data that cannot be stored");
    EXPECT_FALSE(ActiveTab().GetConnection().IsLogging());
    EXPECT_EQ(Bar()->GetLogLed()->GetState(), 0);
    EXPECT_EQ(Bar()->GetLogButton()->GetLabel(), "Start Log");
    EXPECT_NE(log.Text().find("No space left on device"), std::string::npos) << log.Text();
    EXPECT_EQ(frame->GetMessageText(), "Writing the log file /dev/full failed (No space left on "
                                       "device): the log is stopped");
    // The 26 bytes of the text received above: a failed log write must not cost the view its data.
    EXPECT_EQ(ActiveTab().GetView()->GetDataLength(), 26u); // the view still got the data
}

} // namespace

namespace {

TEST_F(FileCommands, SendToADeviceThatStopsTakingBytesEnds)
{
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    std::string path = dir.file("stuck.bin");
    WriteFileBytes(path, Pattern(4 << 20)); // far more than the pseudo-terminal buffers
    LogCollector log;
    // The result is 0 although the send was cut short: 0 does not mean that the whole file went
    // out. Only the message tells how it ended.
    EXPECT_EQ(ActiveTab().GetFileCommands().SendFile(path), 0); // nobody reads the far end
    EXPECT_NE(frame->GetMessageText().Find("stopped after"), wxNOT_FOUND);
    EXPECT_NE(frame->GetMessageText().Find("the device took no data for 5 seconds"), wxNOT_FOUND)
        << frame->GetMessageText();
    // The progress never reached the full 4 << 20 = 4194304 bytes.
    EXPECT_EQ(log.Text().find("Sended Bytes: 4194304 from"), std::string::npos);
}

} // namespace

namespace {

TEST_F(FileCommands, SendOfAFileWithoutASizeGoesOnToItsEnd)
{
    // A pipe reads as size 0 (as files under /proc do): the send runs to the end of the data
    // with a pulsing gauge; a toolkit assertion would fail the test.
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string data = Pattern(20000);
    // Opening a pipe for writing blocks until someone opens it for reading, which the send does on
    // the main thread, so the writer needs a thread of its own.
    std::thread writer([&] {
        int fd = open(fifo.c_str(), O_WRONLY);
        // Twenty writes of 1000 bytes with pauses between them, so the data arrives in pieces and
        // the pipe is often empty before its end.
        for (size_t at = 0; fd >= 0 && at < data.size(); at += 1000) {
            EXPECT_EQ(write(fd, data.data() + at, 1000), 1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The reader sees the end of the file only when the last writer closes the pipe; without
        // this the send would not end.
        close(fd);
    });
    EXPECT_EQ(SendThroughDialog(fifo, data.size()), data);
    writer.join();
    EXPECT_EQ(frame->GetMessageText(), "Sent 20,000 bytes of pipe");
}

TEST_F(FileCommands, SaveWritesTheBytesHeldWhenItStarted)
{
    // Bytes keep arriving during the save (the receive timer runs); the file gets exactly the
    // bytes held at the start and the progress never passes its total.
    Command(ID_OPEN);
    // 2 << 20 is 2097152 bytes, 2048 steps of the save, which gives the ticks time to bring in new
    // bytes.
    const std::string first = Pattern(2 << 20);
    ActiveTab().GetView()->AppendData(first.data(), first.size());
    std::atomic<bool> stop{false};
    std::thread device([&] {
        while (!stop) {
            pty.Send(std::string(4096, 'z'));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // The received bytes reach the view through the tick, so a fast timer is started to make them
    // arrive in the middle of the save.
    frame->GetTicker()->Start(1, wxTIMER_CONTINUOUS);
    const std::string path = dir.file("snapshot.dat");
    EXPECT_EQ(ActiveTab().GetFileCommands().SaveOutput(path), 0);
    frame->GetTicker()->Stop();
    stop = true;
    device.join();
    // Guards the test itself: had nothing arrived during the save, the comparison below would
    // prove nothing.
    EXPECT_GT(ActiveTab().GetView()->GetDataLength(), first.size()); // bytes did come meanwhile
    EXPECT_TRUE(ReadFileBytes(path) == first);
    EXPECT_EQ(frame->GetMessageText(), "Saved " + ByteCount(first.size()) + " bytes to " + path);
}

TEST_F(FileCommands, SaveOrNewLogOntoTheRunningLogIsRefused)
{
    Command(ID_OPEN);
    const std::string path = dir.file("log.dat");
    StartLogThroughDialog(path);
    ASSERT_TRUE(ActiveTab().GetConnection().IsLogging());
    Receive("older data ");

    // Writing a save here would destroy the log's contents, so it is refused with -2 before the
    // file is touched; the last check of this test shows both parts of the log intact.
    EXPECT_EQ(ActiveTab().GetFileCommands().SaveOutput(path), -2);
    EXPECT_EQ(frame->GetMessageText(),
              "Cannot save to " + path + ": the running log writes to that file");
    // The same file under another name is the same file.
    const std::string link = dir.file("other-name.dat");
    // A symbolic link gives the file a second path, so comparing path texts would not be enough to
    // recognise it.
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    EXPECT_EQ(ActiveTab().GetFileCommands().SaveOutput(link), -2);

    // The answer given for the first start is still in place, so this asks for the same path
    // again. The result 2 means that the log already writes there.
    EXPECT_EQ(ActiveTab().GetFileCommands().StartLog(), 2);
    Answer(link);
    EXPECT_EQ(ActiveTab().GetFileCommands().StartLog(), 2);
    EXPECT_EQ(frame->GetMessageText(), "The log already writes to " + link);
    EXPECT_TRUE(ActiveTab().GetConnection().IsLogging());

    Receive("newer data");
    EXPECT_EQ(ReadFileBytes(path), "older data newer data");
}

} // namespace

namespace {

TEST_F(FileCommands, SendToAnEchoingDeviceCompletesAndTheEchoIsAllReceived)
{
    // The far end sends back everything: its answers must keep being taken during the send,
    // or they fill the return path and the send stalls.
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    const std::string data = Pattern(2 << 20);
    const std::string path = dir.file("echoed.bin");
    WriteFileBytes(path, data);
    std::atomic<bool> done{false};
    std::thread echo([&] {
        size_t echoed = 0;
        // Ends when everything has been sent back, or when done is set, so that a send that failed
        // cannot leave the thread waiting for bytes that never come.
        while (!done && echoed < data.size()) {
            std::string part = pty.Receive(std::min<size_t>(65536, data.size() - echoed), 100);
            pty.Send(part);
            echoed += part.size();
        }
    });
    Answer(path);
    Command(ID_SEND_FILE);
    EXPECT_EQ(frame->GetMessageText(), "Sent 2,097,152 bytes of echoed.bin"); // no stall, no failure
    // The send may finish while the last of the echo is still on its way, so ticks go on until the
    // view holds it all. This is an EXPECT because an ASSERT would leave the test before the join,
    // and destroying a running std::thread ends the process.
    EXPECT_TRUE(PumpUntil(
        [&] {
            Tick();
            return ActiveTab().GetView()->GetDataLength() >= data.size();
        },
        20000));
    // Set only after the wait, or the thread could stop with part of the echo unsent.
    done = true;
    echo.join();
    std::string held(ActiveTab().GetView()->GetDataLength(), '\0');
    size_t pos = 0;
    ActiveTab().GetView()->ReadData(&held[0], held.size(), pos);
    EXPECT_TRUE(held == data);
}

} // namespace
