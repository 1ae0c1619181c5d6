/*
 * Runs an instrument's blocking calls on a worker thread, so that the caller never waits for a
 * transfer, only for Close and WaitIdle. Requests become tasks that Run takes one at a time in the
 * order queued, so device calls do not overlap within a session. Results go back through Deliver
 * and the post function, while bytes read collect in a buffer that TakeReceived empties. The mutex
 * guards the task queue, the quit and running flags and that buffer. Open starts a fresh worker
 * and Close joins it.
 */
#include "io/instrument_session.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "io/gpib_adapter.h"
#include "io/gpib_driver.h"

namespace {

/// The abandon flag of the worker running on this thread (none elsewhere).
thread_local const std::atomic<bool>* current_abandon = nullptr;

/// Longest a read step goes on while an answer comes.
constexpr int read_step_ms = 20;
/// Pause between looks at a read in progress that gave nothing.
constexpr int reading_poll_ms = 2;
/// Longest wait for the device's own read to end before a request goes out.
constexpr int own_read_ms = 3000;

using Clock = std::chrono::steady_clock;

} // namespace

// The flag's address is kept per thread, so code called from a task can ask without knowing its
// session. On a thread that set no flag the answer is false.
bool InstrumentWaitAbandoned()
{
    return current_abandon && current_abandon->load();
}

InstrumentSession::InstrumentSession(Post post_) : post(std::move(post_)) {}

InstrumentSession::~InstrumentSession()
{
    Close();
}

void InstrumentSession::Open(wxGPIB_x* device_, const std::string& name,
                             const GpibSettings& settings_,
                             std::function<void(GpibResult, const std::string&)> done)
{
    // The old worker is joined first, so the fields below are reset while no other thread of this
    // session runs.
    Close();
    device = device_;
    settings = settings_;
    opening = true;
    open = false;
    lost = false;
    abandon = false;
    stopFind = false;
    statusQueued = false;
    readEnded = false;
    answerCut = false;
    // -1 matches none of the driver's error codes, so the first error is looked up even when it is
    // EDVR, which is 0.
    namedError = -1;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Must come before the open task is queued, as Queue drops tasks while quit is set.
        quit = false;
        tasks.clear();
        received.clear();
    }
    ++generation;
    worker = std::thread([this] {
        current_abandon = &abandon;
        Run();
    });
    Queue([this, name, done] {
        // The device gets a pointer to a copy, so changes it makes there do not reach the
        // session's settings.
        GpibSettings copy = settings;
        const GpibResult result = device->Open(name.c_str(), &copy);
        open = result == GpibResult::Ok;
        NoteLoss();
        std::string message;
        if (auto* adapter = dynamic_cast<GpibAdapter*>(device))
            message = adapter->Message();
        Deliver([this, result, message, done] {
            opening = false;
            if (done)
                done(result, message);
        });
    });
}

// Must not be called from a task: the worker would then join itself. Without a worker it only
// clears the opening flag, so a second call does no harm.
void InstrumentSession::Close()
{
    opening = false;
    if (!worker.joinable())
        return;
    // Whatever waits for the instrument now gives up; the close itself is bounded the same way.
    // Nothing of this session reaches the window any more (abandon is set before the
    // generation moves on: see Deliver).
    abandon = true;
    ++generation;
    // Find's loops look at this flag rather than at abandon, so it has to be set as well.
    stopFind = true;
    {
        std::lock_guard<std::mutex> lock(mutex);
        tasks.clear();
        wxGPIB_x* closing = device;
        tasks.push_back([this, closing] {
            closing->Close();
            open = false;
        });
        // Set together with the closing task under one lock: Queue can add nothing behind it, and
        // Run looks at quit only once the queue is empty, so the close still runs.
        quit = true;
    }
    wake.notify_all();
    worker.join();
    open = false;
}

void InstrumentSession::Queue(Task task)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (quit)
            return;
        tasks.push_back(std::move(task));
    }
    wake.notify_all();
}

// The generation is read before abandon is checked. If Close has already moved the generation on,
// abandon is seen set and nothing is posted; if not, the number taken here is out of date when the
// posted call runs, and the call is dropped.
void InstrumentSession::Deliver(std::function<void()> f)
{
    const unsigned gen = generation.load();
    if (abandon)
        return;
    post([this, gen, f = std::move(f)] {
        if (generation.load() == gen)
            f();
    });
}

// A loss stays noted until the next Open, even if the device later stops reporting it.
void InstrumentSession::NoteLoss()
{
    if (device && device->WasLost())
        lost = true;
}

void InstrumentSession::Run()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        if (!tasks.empty()) {
            Task task = std::move(tasks.front());
            tasks.pop_front();
            // The task has left the queue but is not done; without this flag WaitIdle would take
            // an empty queue for idleness. The lock is let go during the task because tasks such
            // as ReadStep take the mutex themselves.
            running = true;
            lock.unlock();
            task();
            lock.lock();
            running = false;
            idle.notify_all();
            continue;
        }
        if (quit)
            break;
        idle.notify_all();
        // Needs no condition of its own: after a wakeup, spurious or not, the loop looks at the
        // queue and quit again.
        wake.wait(lock);
    }
}

void InstrumentSession::RequestRead()
{
    if (!worker.joinable() || !open || lost || reading == InstrumentReading::Off ||
        readQueued.exchange(true))
        return;
    Queue([this] {
        readQueued = false;
        // Checked again because tasks queued earlier may have found the device lost since the
        // request was made.
        if (!open || lost)
            return;
        // While bytes come (or a read is under way) the step goes on a little, so an answer
        // arrives in few window ticks; never longer than a tick.
        const auto end = Clock::now() + std::chrono::milliseconds(read_step_ms);
        do {
            if (!ReadStep()) {
                if (device->GetPending() != 1)
                    return; // nothing under way
                std::this_thread::sleep_for(std::chrono::milliseconds(reading_poll_ms));
            }
        } while (!lost && !InstrumentWaitAbandoned() && Clock::now() < end);
    });
}

// One read of at most 4096 bytes into the buffer; true when bytes came. False says only that none
// came now, not that the read has ended.
bool InstrumentSession::ReadStep()
{
    char buf[4096];
    const int n = device->Read(buf, sizeof buf);
    NoteLoss();
    if (device->TakeAnswerCut())
        answerCut = true;
    bool ended = false;
    if (n >= 0 && reading == InstrumentReading::Once) {
        int status = 0;
        device->Ioctl(IOCTL_GPIB_GET_STATUS, &status);
        // An error ends a single read, as does END together with CMPL: 0x2100 ends it, while
        // 0x0100, completed without END, leaves it going.
        ended = (status & ni488::ERR) || ((status & ni488::END) && (status & ni488::CMPL));
    }
    // The bytes and the end of the read are handed over together.
    std::lock_guard<std::mutex> lock(mutex);
    if (n > 0)
        received.append(buf, static_cast<size_t>(n));
    if (ended) {
        reading = InstrumentReading::Off;
        readEnded = true;
    }
    return n > 0;
}

// Reads on until no read is pending, the time is up, the device is lost or the session closes. The
// bytes go through ReadStep into the buffer, so the window still gets them.
void InstrumentSession::FinishOwnRead(int ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (device->GetPending() == 1 && !lost && !InstrumentWaitAbandoned() &&
           Clock::now() < deadline) {
        if (!ReadStep())
            std::this_thread::sleep_for(std::chrono::milliseconds(reading_poll_ms));
    }
}

void InstrumentSession::SetReading(InstrumentReading how)
{
    std::lock_guard<std::mutex> lock(mutex);
    reading = how;
    if (how != InstrumentReading::Once)
        readEnded = false;
}

size_t InstrumentSession::TakeReceived(char* buf, size_t len, bool* ended)
{
    std::lock_guard<std::mutex> lock(mutex);
    const size_t n = std::min(len, received.size());
    if (n > 0) {
        std::memcpy(buf, received.data(), n);
        received.erase(0, n);
    }
    if (ended) {
        *ended = received.empty() && readEnded;
        if (*ended)
            readEnded = false;
    }
    return n;
}

void InstrumentSession::Write(std::string bytes, std::function<void(int)> done)
{
    Queue([this, bytes = std::move(bytes), done] {
        int n = device->Write(bytes.data(), bytes.size());
        // The next request follows the write's end (bounded by the device's time limit).
        const auto end = Clock::now() + std::chrono::milliseconds(
                                            std::min<long long>(GpibTimeoutMs(settings.timeout), 30000) + 100);
        int count = n;
        while (n > 0 && !device->WriteEnded(&count) && !InstrumentWaitAbandoned() &&
               Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The count is kept within 0 and what Write accepted: of 10 accepted with 6 sent, done
        // gets 6. A zero or negative result skips the wait and is passed on unchanged.
        if (n > 0)
            n = std::max(0, std::min(count, n));
        NoteLoss();
        if (done)
            Deliver([n, done] { done(n); });
    });
}

// While one refresh is queued, further calls are ignored and their done is never called.
void InstrumentSession::RefreshStatus(std::function<void(const InstrumentStatus&)> done)
{
    if (!worker.joinable() || statusQueued.exchange(true))
        return;
    Queue([this, done] {
        // Cleared before the device is asked, so a call made during this refresh queues another
        // one.
        statusQueued = false;
        InstrumentStatus status;
        status.serviceRequest = device->TakeServiceRequest();
        int poll = 0;
        if (device->Ioctl(IOCTL_GPIB_SERIAL_POLL, &poll) == IoctlResult::Ok)
            status.poll = poll;
        device->Ioctl(IOCTL_GPIB_GET_STATUS, &status.status);
        device->Ioctl(IOCTL_GPIB_GET_ERROR, &status.error);
        device->Ioctl(IOCTL_GPIB_GET_LINES, &status.lines);
        // The mnemonic is asked for once per new error (an adapter's read ends at it).
        if ((status.status & ni488::ERR) && status.error != namedError) {
            char name[8] = "";
            device->ErrorText(name, sizeof name);
            namedError = status.error;
            namedErrorName = name;
        }
        if (status.status & ni488::ERR)
            status.errorName = namedErrorName;
        NoteLoss();
        Deliver([status, done] { done(status); });
    });
}

void InstrumentSession::Request(int request, std::function<void(IoctlResult)> done)
{
    Queue([this, request, done] {
        const IoctlResult result = device->Ioctl(request, nullptr);
        NoteLoss();
        if (done)
            Deliver([result, done] { done(result); });
    });
}

void InstrumentSession::SerialPoll(std::function<void(IoctlResult, int)> done)
{
    Queue([this, done] {
        // The answer of a read still on the line comes first; another device's read on the
        // same adapter is waited for too.
        FinishOwnRead(own_read_ms);
        int stb = 0;
        IoctlResult result = device->Ioctl(IOCTL_GPIB_SERIAL_POLL, &stb);
        const auto deadline = Clock::now() + std::chrono::milliseconds(own_read_ms);
        // A busy device is asked again about every 5 ms. Each round may also spend 3 s finishing a
        // read, so with the first wait the whole poll can hold the worker for some 9 s.
        while (result == IoctlResult::Busy && !InstrumentWaitAbandoned() && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            FinishOwnRead(own_read_ms);
            result = device->Ioctl(IOCTL_GPIB_SERIAL_POLL, &stb);
        }
        NoteLoss();
        Deliver([result, stb, done] { done(result, stb); });
    });
}

void InstrumentSession::Query(int pad, std::string text,
                              std::function<void(const std::string&)> done)
{
    Queue([this, pad, text = std::move(text), done] {
        FinishOwnRead(own_read_ms);
        const std::string answer = device->Query(pad, text);
        NoteLoss();
        Deliver([answer, done] { done(answer); });
    });
}

void InstrumentSession::Find(std::function<void(int, bool)> progress,
                             std::function<void(const Found&)> done)
{
    // Cleared here and not in the task, so that a stop asked for while the search is still queued
    // holds.
    stopFind = false;
    Queue([this, progress, done] {
        FinishOwnRead(own_read_ms);
        Found found;
        // The first pass only asks who listens; the second queries those found for their names.
        // After a stop or loss, done still gets the list so far, with empty text for addresses not
        // yet queried.
        for (int pad = 1; pad <= 30 && !stopFind && !lost; ++pad) {
            Deliver([progress, pad] { progress(pad, false); });
            if (device->Listens(pad))
                found.emplace_back(pad, std::string());
            NoteLoss();
        }
        for (auto& entry : found) {
            if (stopFind || lost)
                break;
            const int pad = entry.first;
            Deliver([progress, pad] { progress(pad, true); });
            entry.second = device->Query(pad, "*IDN?\n");
            NoteLoss();
        }
        Deliver([found, done] { done(found); });
    });
}

// True once no task is queued or running, false when the time runs out first. Results already
// posted may still be waiting to run.
bool InstrumentSession::WaitIdle(int ms)
{
    std::unique_lock<std::mutex> lock(mutex);
    return idle.wait_for(lock, std::chrono::milliseconds(ms),
                         [this] { return tasks.empty() && !running; });
}
