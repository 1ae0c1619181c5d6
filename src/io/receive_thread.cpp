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
/// What the queue's buffer is made to hold once, so that it never grows past it (a growing
/// vector doubles: twice the bytes in memory).
constexpr size_t queue_capacity = ReceiveQueue::kLimit + read_size;
/// How often a full queue is looked at again.
constexpr int full_queue_poll_ms = 5;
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

bool ReceiveQueue::Push(const char* bytes, size_t n)
{
    const int64_t now = ArrivalClockMs();
    std::lock_guard<std::mutex> lock(mutex);
    if (pending_stamps.empty() || pending_stamps.back().ms != now)
        pending_stamps.push_back({pending.size(), now});
    // Logged before anything else may hold the bytes back.
    if (log)
        log->Write(bytes, n);
    if (pending.capacity() < queue_capacity && pending.size() + n <= queue_capacity)
        pending.reserve(queue_capacity);
    pending.insert(pending.end(), bytes, bytes + n);
    WakeUp();
    return pending.size() - head >= kLimit;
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

void ReceiveQueue::HoldWakeUps()
{
    std::lock_guard<std::mutex> lock(mutex);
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
    std::vector<ArrivalStamp> stamps;
    return Take(out, stamps);
}

bool ReceiveQueue::Take(std::vector<char>& out, std::vector<ArrivalStamp>& stamps)
{
    return Take(out, stamps, SIZE_MAX, nullptr);
}

bool ReceiveQueue::Take(std::vector<char>& out, std::vector<ArrivalStamp>& stamps, size_t limit,
                        bool* more)
{
    out.clear(); // keeps its capacity for the next swap
    stamps.clear();
    std::lock_guard<std::mutex> lock(mutex);
    full_woken = false;
    room.notify_all(); // what is taken below makes room; the thread looks once the lock is free
    const size_t queued = pending.size() - head;
    if (queued <= limit) {
        // All of it: the buffers change places when nothing was taken from the front.
        if (head == 0) {
            out.swap(pending);
            stamps.swap(pending_stamps);
        } else {
            TakeFront(out, stamps, queued);
        }
        pending.clear();
        pending_stamps.clear();
        head = 0;
        wake_pending = false;
        if (more)
            *more = false;
        return !out.empty();
    }
    // Part of it; no wake-up comes for the rest (the caller takes it) until all was taken.
    TakeFront(out, stamps, limit);
    if (head >= pending.size() / 2) {
        // What was taken leaves the buffer once it is half of it.
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(head));
        size_t first = 0;
        while (first + 1 < pending_stamps.size() && pending_stamps[first + 1].offset <= head)
            ++first;
        pending_stamps.erase(pending_stamps.begin(),
                             pending_stamps.begin() + static_cast<std::ptrdiff_t>(first));
        for (ArrivalStamp& st : pending_stamps)
            st.offset = st.offset > head ? st.offset - head : 0;
        head = 0;
    }
    if (more)
        *more = true;
    return true;
}

void ReceiveQueue::TakeFront(std::vector<char>& out, std::vector<ArrivalStamp>& stamps, size_t n)
{
    const size_t end = head + n;
    out.assign(pending.begin() + static_cast<std::ptrdiff_t>(head),
               pending.begin() + static_cast<std::ptrdiff_t>(end));
    // The hand-off the first byte came with, then those that start within.
    for (size_t i = 0; i < pending_stamps.size(); ++i) {
        const ArrivalStamp& st = pending_stamps[i];
        const bool covers_first = i + 1 == pending_stamps.size() || pending_stamps[i + 1].offset > head;
        if (st.offset >= end)
            break;
        if (st.offset > head)
            stamps.push_back({st.offset - head, st.ms});
        else if (covers_first)
            stamps.push_back({0, st.ms});
    }
    head = end;
}

size_t ReceiveQueue::Queued()
{
    std::lock_guard<std::mutex> lock(mutex);
    return pending.size() - head;
}

bool ReceiveQueue::Full()
{
    return Queued() >= kLimit;
}

bool ReceiveQueue::WaitForRoom(int ms)
{
    std::unique_lock<std::mutex> lock(mutex);
    return room.wait_for(lock, std::chrono::milliseconds(ms),
                         [this] { return pending.size() - head < kLimit; });
}

void ReceiveQueue::NoteFull()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (full_woken || !wake)
        return;
    full_woken = true;
    wake();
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
    head = 0;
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
    bool full = false;
    for (;;) {
        if (full) {
            // The window is behind: it is told (it takes at once, whatever its pace), and
            // only a stop is listened for until it took some.
            queue->NoteFull();
            full = !queue->WaitForRoom(full_queue_poll_ms);
            pollfd stop = {wake_pipe[0], POLLIN, 0};
            if (poll(&stop, 1, 0) > 0)
                return;
            continue;
        }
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
            full = queue->Push(buffer.data(), static_cast<size_t>(n));
        } else if (n < 0) {
            queue->PushHangUp();
            return;
        }
    }
}
