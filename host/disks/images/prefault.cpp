// A few threads, each with a ring of jobs that the program's thread alone fills
// and that helper alone empties, so that posting a job takes no lock and
// stopping them is safe wherever the program's thread was interrupted. They
// block every signal, so that SIGBUS, SIGINT and the rest go to the program's
// thread as before.
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <linux/futex.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "host/disks/images/private/prefault.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace host {

namespace {

constexpr unsigned HELPERS = 4;
constexpr unsigned RING_JOBS = 16;
constexpr uint64_t PAGE_BYTES = 4096;
constexpr int UNMAP = -1;
constexpr unsigned SPINS_BEFORE_SLEEP = 2000;

struct Job {
    uint8_t* base;
    uint64_t bytes;
    int advice; // madvise's, or UNMAP
    PrefaultBatch* batch;
};

struct Helper {
    Job jobs[RING_JOBS];
    std::atomic<unsigned> taken{0}; // jobs the helper has done; it alone writes this
    std::atomic<unsigned> given{0}; // jobs the program has put in; it alone writes this
    sem_t wake;
    pthread_t thread;
    bool started = false;
};

Helper helpers[HELPERS];
unsigned started = 0;
bool tried = false;
unsigned next_helper = 0;
std::atomic<bool> stopping{false};

void futex_wait(std::atomic<unsigned>& word, unsigned value)
{
    syscall(SYS_futex, reinterpret_cast<unsigned*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void futex_wake(std::atomic<unsigned>& word)
{
    syscall(SYS_futex, reinterpret_cast<unsigned*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void run(const Job& job)
{
    if (job.advice == UNMAP) {
        munmap(job.base, job.bytes);
    } else {
        madvise(job.base, job.bytes, job.advice);
    }
}

void finish(const Job& job)
{
    if (job.batch && job.batch->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        futex_wake(job.batch->pending);
    }
}

void* helper_main(void* argument)
{
    Helper& self = *static_cast<Helper*>(argument);
    for (;;) {
        while (sem_wait(&self.wake) != 0) {
        }
        unsigned taken = self.taken.load(std::memory_order_relaxed);
        while (taken != self.given.load(std::memory_order_acquire)) {
            const Job& job = self.jobs[taken % RING_JOBS];
            if (job.advice == UNMAP || !stopping.load(std::memory_order_relaxed)) {
                run(job);
            }
            finish(job);
            self.taken.store(++taken, std::memory_order_release);
        }
        if (stopping.load(std::memory_order_acquire)) {
            return nullptr;
        }
    }
}

bool have_helpers()
{
    if (!tried && helpers_wanted()) {
        tried = true;
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        for (Helper& helper : helpers) {
            helper.taken.store(0, std::memory_order_relaxed);
            helper.given.store(0, std::memory_order_relaxed);
            sem_init(&helper.wake, 0, 0);
            helper.started = pthread_create(&helper.thread, nullptr, helper_main, &helper) == 0;
            started += helper.started;
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    return started > 0 && !stopping.load(std::memory_order_relaxed);
}

// To the helper with the fewest jobs still to do (one that waits for a core
// is passed over), starting after the last one given a job; false when every
// ring is full or there are no helpers: the caller does the job.
bool post(const Job& job)
{
    if (!have_helpers()) {
        return false;
    }
    Helper* chosen = nullptr;
    unsigned fewest = RING_JOBS;
    for (unsigned i = 0; i < HELPERS; ++i) {
        Helper& helper = helpers[(next_helper + i) % HELPERS];
        unsigned left =
            helper.given.load(std::memory_order_relaxed) - helper.taken.load(std::memory_order_acquire);
        if (helper.started && left < fewest) {
            chosen = &helper;
            fewest = left;
        }
    }
    if (!chosen) {
        return false;
    }
    next_helper = (unsigned)(chosen - helpers + 1) % HELPERS;
    unsigned given = chosen->given.load(std::memory_order_relaxed);
    chosen->jobs[given % RING_JOBS] = job;
    chosen->given.store(given + 1, std::memory_order_release);
    sem_post(&chosen->wake);
    return true;
}

} // namespace

bool helpers_wanted()
{
    static const bool wanted = [] {
        const char* setting = getenv("HOST_IMAGE_HELPERS");
        return !setting || std::strcmp(setting, "0") != 0;
    }();
    return wanted;
}

void prefault(PrefaultBatch& batch, uint8_t* base, uint64_t bytes)
{
    uint64_t slice = (bytes / HELPERS + PAGE_BYTES - 1) / PAGE_BYTES * PAGE_BYTES;
    if (slice == 0) {
        slice = PAGE_BYTES;
    }
    for (uint64_t at = 0; at < bytes; at += slice) {
        Job job{base + at, bytes - at < slice ? bytes - at : slice, MADV_POPULATE_WRITE, &batch};
        batch.pending.fetch_add(1, std::memory_order_relaxed);
        if (!post(job)) {
            run(job);
            finish(job);
        }
    }
}

void prefault_wait(PrefaultBatch& batch)
{
    for (unsigned i = 0; i < SPINS_BEFORE_SLEEP; ++i) {
        if (batch.pending.load(std::memory_order_acquire) == 0) {
            return;
        }
    }
    for (unsigned left; (left = batch.pending.load(std::memory_order_acquire)) != 0;) {
        futex_wait(batch.pending, left);
    }
}

void unmap_later(uint8_t* base, uint64_t bytes)
{
    Job job{base, bytes, UNMAP, nullptr};
    if (!post(job)) {
        run(job);
    }
}

void helpers_stop()
{
    if (!tried) {
        return;
    }
    stopping.store(true, std::memory_order_release);
    for (Helper& helper : helpers) {
        if (helper.started) {
            sem_post(&helper.wake);
        }
    }
    for (Helper& helper : helpers) {
        if (helper.started) {
            pthread_join(helper.thread, nullptr);
            sem_destroy(&helper.wake);
            helper.started = false;
        }
    }
    started = 0;
    tried = false;
    stopping.store(false, std::memory_order_release);
}

} // namespace host
