#include "io/timer_service.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

/// The ordinary way to start the service thread.
std::thread LaunchThread(std::function<void()> body)
{
    return std::thread(std::move(body));
}

/// Blocks every signal on the calling thread while it lives and puts back the mask it
/// found on every way out of the scope.
class AllSignalsBlocked {
public:
    AllSignalsBlocked()
    {
        sigset_t all;
        sigfillset(&all);
        blocked = pthread_sigmask(SIG_SETMASK, &all, &old) == 0;
    }
    ~AllSignalsBlocked()
    {
        if (blocked)
            pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    AllSignalsBlocked(const AllSignalsBlocked&) = delete;
    AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

private:
    sigset_t old;
    bool blocked;
};

using timer_service::ThreadLauncher;

/// The background thread and its deadline-ordered list of queued entries.
class Service {
public:
    ~Service()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        wake.notify_all();
        if (worker.joinable())
            worker.join();
    }

    bool Schedule(TimerEntry* entry, unsigned ms, std::atomic<unsigned>* id)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // While the thread is being ended, wait for that to finish; the ending thread
        // itself (an expiry routine that schedules) goes on and its entry keeps the
        // service alive.
        if (std::this_thread::get_id() != workerId)
            stopped.wait(lock, [&] { return !stopping; });
        if (!StartThread()) {
            // No thread, no expiry: the timer is refused and never fires.
            if (id)
                id->store(0);
            return false;
        }
        entry->deadline = Clock::now() + std::chrono::milliseconds(ms);
        Insert(entry);
        if (++lastId == 0)  // identifiers are never 0
            ++lastId;
        if (id)
            id->store(lastId);
        wake.notify_all();
        return true;
    }

    void Cancel(TimerEntry* entry)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (entry->linked)
            Unlink(entry);
        // An expiry routine that is running must finish before the entry can go away;
        // the service thread itself (an expiry routine stopping its own timer) must not wait.
        if (std::this_thread::get_id() != workerId)
            finished.wait(lock, [&] { return running != entry; });
    }

    ThreadLauncher SetLauncher(ThreadLauncher next)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ThreadLauncher previous = launcher;
        launcher = next ? next : &LaunchThread;
        return previous;
    }

    bool StopThread()
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (std::this_thread::get_id() == workerId)
            return false;  // the thread cannot wait for its own end
        stopped.wait(lock, [&] { return !stopping; });
        if (head)
            return false;
        if (!worker.joinable())
            return true;
        quit = true;
        stopping = true;
        wake.notify_all();
        lock.unlock();
        worker.join();  // `stopping` keeps everyone else off `worker` meanwhile
        lock.lock();
        worker = std::thread();
        workerId = std::thread::id();
        quit = false;
        stopping = false;
        // An expiry routine that scheduled while the thread ended left its entry queued.
        bool idle = head == nullptr || !StartThread();
        stopped.notify_all();
        return idle && !worker.joinable();
    }

private:
    /// Starts the service thread unless it runs; false when the system refuses a thread.
    bool StartThread()
    {
        // While StopThread ends the thread, it owns `worker` and starts a new thread
        // afterwards for whatever was queued meanwhile.
        if (stopping || worker.joinable())
            return true;
        // The service thread takes no signals: they belong to the program's own threads.
        // The new thread inherits the blocked mask; this thread gets its own back however
        // the launch ends.
        AllSignalsBlocked blocked;
        try {
            worker = launcher([this] { Run(); });
        } catch (const std::exception&) {
            return false;
        }
        if (!worker.joinable())
            return false;
        workerId = worker.get_id();
        return true;
    }

    /// Inserts in deadline order; equal deadlines keep their scheduling order.
    void Insert(TimerEntry* entry)
    {
        TimerEntry* before = nullptr;
        TimerEntry* at = head;
        while (at && at->deadline <= entry->deadline) {
            before = at;
            at = at->next;
        }
        entry->prev = before;
        entry->next = at;
        if (at)
            at->prev = entry;
        if (before)
            before->next = entry;
        else
            head = entry;
        entry->linked = true;
    }

    void Unlink(TimerEntry* entry)
    {
        if (entry->prev)
            entry->prev->next = entry->next;
        else
            head = entry->next;
        if (entry->next)
            entry->next->prev = entry->prev;
        entry->prev = entry->next = nullptr;
        entry->linked = false;
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!quit) {
            if (!head) {
                wake.wait(lock);
                continue;
            }
            if (Clock::now() < head->deadline) {
                // A copy: the entry may be cancelled and gone while this thread waits.
                const Clock::time_point until = head->deadline;
                wake.wait_until(lock, until);
                continue;
            }
            TimerEntry* due = head;
            Unlink(due);
            running = due;
            TimerEntry::Expiry expire = due->expire;
            void* user = due->user;
            // The routine runs unlocked so that it may itself use the service.
            lock.unlock();
            if (expire)
                expire(user);
            lock.lock();
            running = nullptr;
            finished.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;      ///< new head entry or quit
    std::condition_variable finished;  ///< an expiry routine has returned
    std::condition_variable stopped;   ///< the thread has been ended (`stopping` cleared)
    ThreadLauncher launcher = &LaunchThread;
    std::thread worker;
    std::thread::id workerId;
    TimerEntry* head = nullptr;        ///< earliest deadline first
    TimerEntry* running = nullptr;     ///< entry whose routine runs now
    unsigned lastId = 0;
    bool quit = false;
    bool stopping = false;             ///< StopThread is waiting for the thread to end
};

Service& Instance()
{
    static Service service;
    return service;
}

}  // namespace

namespace timer_service {

bool Schedule(TimerEntry* entry, unsigned ms, std::atomic<unsigned>* id)
{
    return Instance().Schedule(entry, ms, id);
}

void Cancel(TimerEntry* entry)
{
    Instance().Cancel(entry);
}

ThreadLauncher SetThreadLauncher(ThreadLauncher launcher)
{
    return Instance().SetLauncher(launcher);
}

bool StopThread()
{
    return Instance().StopThread();
}

}  // namespace timer_service
