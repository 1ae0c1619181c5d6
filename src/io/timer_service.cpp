#include "io/timer_service.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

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

    void Schedule(TimerEntry* entry, unsigned ms, std::atomic<unsigned>* id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        StartThread();
        entry->deadline = Clock::now() + std::chrono::milliseconds(ms);
        Insert(entry);
        if (++lastId == 0)  // identifiers are never 0
            ++lastId;
        if (id)
            id->store(lastId);
        wake.notify_all();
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

private:
    void StartThread()
    {
        if (worker.joinable())
            return;
        // The service thread takes no signals: they belong to the program's own threads.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        worker = std::thread([this] { Run(); });
        workerId = worker.get_id();
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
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
    std::thread worker;
    std::thread::id workerId;
    TimerEntry* head = nullptr;        ///< earliest deadline first
    TimerEntry* running = nullptr;     ///< entry whose routine runs now
    unsigned lastId = 0;
    bool quit = false;
};

Service& Instance()
{
    static Service service;
    return service;
}

}  // namespace

namespace timer_service {

void Schedule(TimerEntry* entry, unsigned ms, std::atomic<unsigned>* id)
{
    Instance().Schedule(entry, ms, id);
}

void Cancel(TimerEntry* entry)
{
    Instance().Cancel(entry);
}

}  // namespace timer_service
