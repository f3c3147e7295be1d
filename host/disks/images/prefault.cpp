// A few detached threads that take jobs from one bounded queue. They block every
// signal, so that SIGBUS, SIGINT and the rest go to the program's thread as before.
#include <csignal>
#include <pthread.h>
#include <sys/mman.h>

#include "host/disks/images/private/prefault.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace host {

namespace {

constexpr unsigned HELPERS = 4;
constexpr unsigned QUEUE_JOBS = 64;
constexpr uint64_t PAGE_BYTES = 4096;
constexpr int UNMAP = -1;
constexpr unsigned SPINS_BEFORE_SLEEP = 2000;

struct Job {
    uint8_t* base;
    uint64_t bytes;
    int advice; // madvise's, or UNMAP
    PrefaultBatch* batch;
};

// Plain data with static initializers: nothing to tear down at exit while a
// helper still waits on it.
struct Pool {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t work = PTHREAD_COND_INITIALIZER;
    pthread_cond_t done = PTHREAD_COND_INITIALIZER;
    Job jobs[QUEUE_JOBS];
    unsigned head = 0;
    unsigned count = 0;
    unsigned started = 0;
    bool tried = false;
};
Pool pool;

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
        pthread_mutex_lock(&pool.lock);
        pthread_cond_broadcast(&pool.done);
        pthread_mutex_unlock(&pool.lock);
    }
}

void* helper(void*)
{
    for (;;) {
        pthread_mutex_lock(&pool.lock);
        while (pool.count == 0) {
            pthread_cond_wait(&pool.work, &pool.lock);
        }
        Job job = pool.jobs[pool.head];
        pool.head = (pool.head + 1) % QUEUE_JOBS;
        --pool.count;
        pthread_mutex_unlock(&pool.lock);
        run(job);
        finish(job);
    }
    return nullptr;
}

bool have_helpers()
{
    if (!pool.tried) {
        pool.tried = true;
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        for (unsigned i = 0; i < HELPERS; ++i) {
            pthread_t thread;
            if (pthread_create(&thread, &attributes, helper, nullptr) == 0) {
                ++pool.started;
            }
        }
        pthread_attr_destroy(&attributes);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    return pool.started > 0;
}

// False when the queue is full or there are no helpers: the caller does the job.
bool post(const Job& job)
{
    if (!have_helpers()) {
        return false;
    }
    pthread_mutex_lock(&pool.lock);
    bool room = pool.count < QUEUE_JOBS;
    if (room) {
        pool.jobs[(pool.head + pool.count) % QUEUE_JOBS] = job;
        ++pool.count;
        pthread_cond_signal(&pool.work);
    }
    pthread_mutex_unlock(&pool.lock);
    return room;
}

} // namespace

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
    pthread_mutex_lock(&pool.lock);
    while (batch.pending.load(std::memory_order_acquire) != 0) {
        pthread_cond_wait(&pool.done, &pool.lock);
    }
    pthread_mutex_unlock(&pool.lock);
}

void unmap_later(uint8_t* base, uint64_t bytes)
{
    Job job{base, bytes, UNMAP, nullptr};
    if (!post(job)) {
        run(job);
    }
}

} // namespace host
