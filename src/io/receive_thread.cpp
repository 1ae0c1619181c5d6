#include "io/receive_thread.h"

#include <cerrno>
#include <chrono>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "io/data_log.h"
#include "io/io_base.h"

namespace {
/// Bytes taken from the device per read.
constexpr size_t read_size = 64 * 1024;
} // namespace

int64_t ArrivalClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void ReceiveQueue::SetWakeUp(std::function<void()> w)
{
    std::lock_guard<std::mutex> lock(mutex);
    wake = std::move(w);
}

void ReceiveQueue::SetLog(DataLog* l)
{
    std::lock_guard<std::mutex> lock(mutex);
    log = l;
}

void ReceiveQueue::Push(const char* bytes, size_t n)
{
    const int64_t now = ArrivalClockMs();
    std::lock_guard<std::mutex> lock(mutex);
    if (pending_stamps.empty() || pending_stamps.back().ms != now)
        pending_stamps.push_back({pending.size(), now});
    // Logged before anything else may hold the bytes back.
    if (log)
        log->Write(bytes, n);
    pending.insert(pending.end(), bytes, bytes + n);
    WakeUp();
}

void ReceiveQueue::PushHangUp()
{
    std::lock_guard<std::mutex> lock(mutex);
    hung_up = true;
    WakeUp();
}

void ReceiveQueue::WakeUp()
{
    // Called under the lock, so that after SetWakeUp(nullptr) no wake-up runs any more.
    if (!wake_pending && wake)
        wake();
    wake_pending = true;
}

void ReceiveQueue::NoteArrival(AnswerTime::Clock::time_point when)
{
    std::lock_guard<std::mutex> lock(mutex);
    answer.Arrived(when);
}

void ReceiveQueue::MarkSent(AnswerTime::Clock::time_point when)
{
    std::lock_guard<std::mutex> lock(mutex);
    answer.Sent(when);
}

bool ReceiveQueue::TakeAnswerTime(AnswerTime::Clock::duration& out)
{
    std::lock_guard<std::mutex> lock(mutex);
    return answer.Take(out);
}

bool ReceiveQueue::Take(std::vector<char>& out)
{
    out.clear(); // keeps its capacity for the next swap
    std::lock_guard<std::mutex> lock(mutex);
    wake_pending = false;
    out.swap(pending);
    pending_stamps.clear();
    return !out.empty();
}

bool ReceiveQueue::Take(std::vector<char>& out, std::vector<ArrivalStamp>& stamps)
{
    out.clear();
    stamps.clear();
    std::lock_guard<std::mutex> lock(mutex);
    wake_pending = false;
    out.swap(pending);
    stamps.swap(pending_stamps);
    return !out.empty();
}

bool ReceiveQueue::TakeHangUp()
{
    std::lock_guard<std::mutex> lock(mutex);
    bool was = hung_up;
    hung_up = false;
    return was;
}

void ReceiveQueue::Clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    pending.clear();
    pending_stamps.clear();
    hung_up = false;
    wake_pending = false;
    answer.Reset();
}

ReceiveThread::~ReceiveThread()
{
    Stop();
}

bool ReceiveThread::Start(wxIOBase* device, int fd, ReceiveQueue* queue)
{
    Stop();
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    try {
        worker = std::thread(&ReceiveThread::Run, this, device, fd, queue);
    } catch (const std::system_error&) {
        close(wake_pipe[0]);
        close(wake_pipe[1]);
        wake_pipe[0] = wake_pipe[1] = -1;
        return false;
    }
    return true;
}

void ReceiveThread::Stop()
{
    if (!worker.joinable())
        return;
    const char stop = 1;
    while (write(wake_pipe[1], &stop, 1) < 0 && errno == EINTR) {
    }
    worker.join();
    close(wake_pipe[0]);
    close(wake_pipe[1]);
    wake_pipe[0] = wake_pipe[1] = -1;
}

void ReceiveThread::Run(wxIOBase* device, int fd, ReceiveQueue* queue)
{
    std::vector<char> buffer(read_size);
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
        int r = poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            queue->PushHangUp();
            return;
        }
        if (fds[1].revents)
            return; // asked to stop
        if (fds[0].revents & POLLNVAL) {
            queue->PushHangUp();
            return;
        }
        // Readable, or hung up (the read then says so). The clock is read before the read:
        // the bytes were there when poll() returned.
        const auto found = AnswerTime::Clock::now();
        int n = device->Read(buffer.data(), buffer.size());
        if (n > 0) {
            queue->NoteArrival(found);
            queue->Push(buffer.data(), static_cast<size_t>(n));
        } else if (n < 0) {
            queue->PushHangUp();
            return;
        }
    }
}
