/*
 * Runs the work for numbered files on several threads and passes their progress to one event
 * thread. Writers take indexes from next_ in order, while passed() moves head_ and with it the
 * window they may work in. Both sides meet in slots_, a ring of reports and answers guarded by
 * lock_. The event side has to see a file done before it calls passed() for it, because its slot
 * is then free for a later file.
 */
#include "proxy/TransferWriters.h"

#include <algorithm>

namespace proxy {

TransferWriters::TransferWriters(std::size_t count, unsigned threads, std::function<std::size_t()> ahead, Work work,
                                 bool more)
    : count_(count), more_(more), ahead_(std::move(ahead)), work_(std::move(work)), slots_(kMostAhead) {
    threads = std::max(1u, threads);
    threads_.reserve(threads);
    // Started in the body, when every member that run() uses has been set up.
    for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { run(); });
}

TransferWriters::~TransferWriters() {
    {
        std::lock_guard<std::mutex> g(lock_);
        // Set under the lock, so that a thread about to sleep cannot miss it.
        quit_ = true;
    }
    room_.notify_all();
    answered_.notify_all();
    threads_.clear();  // joins
}

void TransferWriters::run() {
    std::unique_lock<std::mutex> l(lock_);
    for (;;) {
        room_.wait(l, [this] {
            // With no file left, a writer sleeps on while more_ holds and otherwise wakes to
            // leave.
            if (quit_ || next_ >= count_) return quit_ || !more_;
            // With head_ 10 and a window of 4, files 10 to 13 may be taken. ahead_() runs under
            // lock_, so it must not call back into the pool.
            return next_ < head_ + std::clamp<std::size_t>(ahead_(), 1, kMostAhead);
        });
        if (quit_ || next_ >= count_) return;
        const std::size_t index = next_++;
        // The slot still holds the file 256 places earlier; the window keeps two files in work
        // from sharing one.
        slot(index) = Slot{};
        l.unlock();
        // Unlocked, so that other writers go on and the work can call started(), moved() and
        // ask().
        const Result r = work_(index);
        l.lock();
        Report& report = slot(index).report;
        report.done = true;
        report.asking = false;
        report.outcome = r.outcome;
        report.failure = r.failure;
        report.moved = r.moved;
        report.started = report.started || r.started;
        tell(index);
    }
}

void TransferWriters::grow(std::size_t count, bool last) {
    {
        std::lock_guard<std::mutex> g(lock_);
        count_ = std::max(count_, count);
        if (last) more_ = false;
    }
    // All are woken: idle writers either find new files or, after the last, have to end.
    room_.notify_all();
}

void TransferWriters::started(std::size_t index) {
    // No wake-up: the first bytes or the end follow soon and carry it.
    std::lock_guard<std::mutex> g(lock_);
    slot(index).report.started = true;
}

void TransferWriters::moved(std::size_t index, std::uint64_t moved) {
    std::lock_guard<std::mutex> g(lock_);
    Report& report = slot(index).report;
    report.started = true;
    report.moved = moved;
    tell(index);
}

bool TransferWriters::ask(std::size_t index) {
    std::unique_lock<std::mutex> l(lock_);
    Slot& s = slot(index);
    // Drops an earlier answer, which would otherwise settle this question at once.
    s.answer.reset();
    s.report.asking = true;
    tell(index);
    answered_.wait(l, [&] { return quit_ || s.answer.has_value(); });
    s.report.asking = false;
    return s.answer.value_or(false);
}

TransferWriters::Report TransferWriters::wait(std::size_t index, const Report& seen,
                                              std::optional<std::chrono::steady_clock::time_point> until) {
    std::unique_lock<std::mutex> l(lock_);
    // Until a writer has taken the file, its slot may show an older one: file 256 shares a slot
    // with file 0.
    const auto changed = [&] { return index < next_ && slot(index).report != seen; };
    if (until) to_events_.wait_until(l, *until, changed);
    else to_events_.wait(l, changed);
    return index < next_ ? slot(index).report : Report{};
}

void TransferWriters::answer(std::size_t index, bool yes) {
    {
        std::lock_guard<std::mutex> g(lock_);
        slot(index).answer = yes;
    }
    // Writers of several files may be asking on the same condition; each checks its own slot.
    answered_.notify_all();
}

void TransferWriters::passed(std::size_t index) {
    {
        std::lock_guard<std::mutex> g(lock_);
        head_ = std::max(head_, index + 1);
    }
    // One more file fits in the window.
    room_.notify_one();
}

}  // namespace proxy
