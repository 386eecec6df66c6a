// Faults for tests, listed one per line in <server root>/faults. A fault that
// triggers is removed from the file (atomically), so that each is met once
// even by a client that reconnects through a new proxy.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace proxy {

class Faults {
public:
    // Reads the faults of the server root (a duplicate descriptor is kept).
    void load(int root_fd);
    ~Faults();

    // The byte count of the first "<kind>=<bytes>" line (drop-after,
    // crash-after, garbage-after), without taking it.
    std::optional<std::uint64_t> threshold(const std::string& kind) const;
    // Takes the "<kind>=<bytes>" line whose threshold `bytes` has reached.
    bool take_threshold(const std::string& kind, std::uint64_t bytes);
    // Takes "fail=<name>:<reason>" for that file name; the reason or nothing.
    std::optional<std::uint16_t> take_fail(const std::string& name);
    // Takes "stall=<ms>"; the pause or nothing.
    std::optional<unsigned> take_stall();
    // Takes a flag line (bad-seq, no-pipe, busy, key-change).
    bool take(const std::string& flag);

private:
    bool remove_line(std::size_t index);  // caller holds lock_
    mutable std::mutex lock_;
    int root_fd_ = -1;
    std::vector<std::string> lines_;
};

}  // namespace proxy
