// A small pool of threads that write the files of a transfer, in the plan's
// order but several at once, while one thread (the event side) reports them
// to the client strictly in that order. A writer takes the next file only
// while it is at most ahead() files beyond the one being reported, so the
// work in flight stays bounded and a stop loses little.
//
//   TransferWriters pool(files.size(), 4, [&] { return 256; }, [&](std::size_t i) { return write(i); });
//   for (std::size_t i = 0; i < files.size(); ++i) {
//       TransferWriters::Report seen;
//       while (!(seen = pool.wait(i, seen)).done) report_progress(seen);
//       report_end(seen);
//       pool.passed(i);
//   }
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace proxy {

class TransferWriters {
public:
    // What the event side knows of one file.
    struct Report {
        bool started = false;       // the writer is under way (the file is not refused at once)
        bool asking = false;        // the writer waits for answer()
        bool done = false;
        std::uint64_t moved = 0;    // bytes that count as transferred so far
        int outcome = 0;            // the work's result, once done
        std::uint16_t failure = 0;
        bool operator==(const Report&) const = default;
    };
    struct Result {
        int outcome = 0;
        std::uint16_t failure = 0;
        std::uint64_t moved = 0;
        bool started = false;
    };
    using Work = std::function<Result(std::size_t index)>;

    static constexpr std::size_t kMostAhead = 256;

    // `ahead` is asked each time a writer looks for its next file (at most
    // kMostAhead, at least 1). `more`: files are still being planned, and
    // come by grow().
    TransferWriters(std::size_t count, unsigned threads, std::function<std::size_t()> ahead, Work work,
                    bool more = false);
    // Lets the writers finish the file each is on and joins them.
    ~TransferWriters();
    TransferWriters(const TransferWriters&) = delete;
    TransferWriters& operator=(const TransferWriters&) = delete;

    // There are `count` files now; `last`: no more follow.
    void grow(std::size_t count, bool last);

    // Writer side, inside work(index).
    void started(std::size_t index);
    // `moved` is the file's total so far; the event side is woken.
    void moved(std::size_t index, std::uint64_t moved);
    // Waits for the event side's answer; false also when the pool ends first.
    bool ask(std::size_t index);

    // Event side. Waits until the report of `index` differs from `seen`, or
    // until `until` has passed (then the report as it is).
    Report wait(std::size_t index, const Report& seen,
                std::optional<std::chrono::steady_clock::time_point> until = std::nullopt);
    void answer(std::size_t index, bool yes);
    // The file is reported: a writer may take one more.
    void passed(std::size_t index);

private:
    struct Slot {
        Report report;
        std::optional<bool> answer;
    };
    void run();
    Slot& slot(std::size_t index) { return slots_[index % slots_.size()]; }
    // The event side waits for nothing but the file it reports: news of a
    // later file waits until that one's turn (caller holds lock_).
    void tell(std::size_t index) {
        if (index == head_) to_events_.notify_one();
    }

    std::size_t count_;
    bool more_;
    std::function<std::size_t()> ahead_;
    Work work_;
    std::mutex lock_;
    // Room in the window, answers to writers, news to the event side.
    std::condition_variable room_, answered_, to_events_;
    std::vector<Slot> slots_;
    std::size_t next_ = 0;  // the next file a writer takes
    std::size_t head_ = 0;  // the file the event side reports
    bool quit_ = false;
    std::vector<std::jthread> threads_;
};

}  // namespace proxy
