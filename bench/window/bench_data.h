// The benchmark's server sessions, made once in a work folder and kept, and
// the helpers of the parent process: timed reference commands (cp), the
// comparison of a download with its session, and runs of the child.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace benchwin {

// CLOCK_MONOTONIC in nanoseconds: one clock for the parent and the child.
std::int64_t now_ns();

// One prepared session below <server root>/sessions/.
struct Session {
    std::string name;
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    std::string description;
};

// The sessions this benchmark knows: small, big, tree, many, and flat, whose
// count of files is set before it is made (set_flat_files).
const std::vector<Session>& sessions();
const Session& session(const std::string& name);
void set_flat_files(std::int64_t files);

// Makes the session under `root` unless a complete one of the same files and
// bytes is there already. Returns false (and says why on stderr) when it
// cannot be made.
bool ensure_session(const std::string& root, const Session& session);

// Runs argv[0] with its arguments, stdout and stderr on /dev/null, and
// returns its wall time in seconds, or -1 when it failed.
double time_command(const std::vector<std::string>& argv);

// True when `copy` holds exactly the files and folders of `original` with the
// same bytes (diff -r).
bool same_tree(const std::string& original, const std::string& copy);

// Removes `path` and everything below it, then flushes dirty pages, so that
// one run's write-back does not fall into the next one's time.
void clear_and_sync(const std::string& path);

// What a child run reported: key=value lines of its result file, plus the
// parent's clock at the start of the child process.
struct ChildResult {
    bool ok = false;
    std::int64_t spawned_ns = 0;
    std::map<std::string, std::string> values;
    std::string failure;

    std::int64_t ns(const std::string& key) const;
    double number(const std::string& key) const;
    // Milliseconds between two marks (either may be "spawned"), or -1.
    double ms_between(const std::string& from, const std::string& to) const;
};

ChildResult run_child(const std::string& self, const std::vector<std::string>& args, const std::string& result_file,
                      std::chrono::seconds timeout);

}  // namespace benchwin
