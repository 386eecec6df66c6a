// The whole program, in one run beside its references: the real main window
// (offscreen, in a child process per download, so that each one's memory
// and CPU figures are its own) against the staged proxy and generated server
// sessions, with the folder dialog and the boxes answered as a user would.
//
//   bench_window [--work DIR] [--only small,big,tree,many,flat] [--flat FILES] [--runs N] [--rounds N]
//                [--table] [--clean]
//
// small: launch to the connect dialog's success and folder chosen to first
//        byte, over N launches (default 5);
// big:   one 1 GiB file against cp, tar | tar and rsync -a of the same file;
// tree:  10,000 files of 16 KiB against cp -r, tar | tar and rsync -a;
// many:  100,000 files of 1 KiB against the same, and the client's peak
//        resident memory and the longest event-loop stall while listing and
//        downloading ("transfer" is the download up to the operation's
//        completed signal);
// flat:  FILES files of 100 bytes in one folder (default 1,000,000) against
//        cp -r alone, with the peak resident memory of the client and of
//        its proxy and the longest stalls. It runs only when --only names it
//        or --flat is given: each copy takes about 4 GB of disk at 1,000,000.
// The downloads and the reference copies take turns, in a turned order each
// round (--rounds, default 1); figures are medians over the rounds, ratios
// are the download's time to the reference's, from the folder choice and
// from the launch. Every copy, the program's and each tool's, is compared
// with the session (diff -r) before its time counts.
// A stall is the longest gap between the ticks of a 10 ms timer, less 10 ms.
// Sessions are made once in the work folder (default $TMPDIR or /tmp,
// "vtdl-bench-window") and kept for the next run unless --clean is given.
// VTDL_INSTALL_DIR, when set, names the folder of the proxy to use instead
// of the build's staging folder.
#include "bench_data.h"
#include "window_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fsys = std::filesystem;
using namespace benchwin;

namespace {

struct Options {
    std::string work;
    std::set<std::string> only;
    int runs = 5;
    int rounds = 1;
    bool table = false;
    bool clean = false;
    std::int64_t flat_files = 1000000;
    bool flat_given = false;
};

struct Row {
    std::string scenario;
    std::string figure;
    std::string value;
    std::string goal;
    std::string verdict;
};

std::vector<Row> rows;

std::string fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

void add(const std::string& scenario, const std::string& figure, const std::string& value,
         const std::string& goal = "", const std::string& verdict = "") {
    rows.push_back({scenario, figure, value, goal, verdict});
    std::fprintf(stderr, "  %-6s %-56s %s\n", scenario.c_str(), figure.c_str(), value.c_str());
}

std::string verdict(bool met) { return met ? "met" : "MISSED"; }

std::string self_path() {
    std::error_code ec;
    auto p = fsys::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

class Bench {
public:
    explicit Bench(const Options& o) : o_(o), root_(o.work + "/server-root") {}

    bool prepare(const std::string& name) {
        return ensure_session(root_, session(name));
    }

    // One download of `name` through the window into a fresh folder.
    ChildResult download(const std::string& name, int timeout_s) {
        const std::string dest = o_.work + "/dest";
        const std::string xdg = o_.work + "/data-home";
        clear_and_sync(dest);
        clear_and_sync(xdg);
        fsys::create_directories(dest);
        std::vector<std::string> args{"--child", "--session", name,  "--root",   root_,
                                      "--dest",  dest,        "--xdg", xdg, "--result", o_.work + "/result.txt",
                                      "--timeout", std::to_string(timeout_s)};
        if (o_.table) args.push_back("--table");
        ChildResult r = run_child(self_path(), args, o_.work + "/result.txt", std::chrono::seconds(timeout_s + 60));
        if (r.ok && !same_tree(root_ + "/sessions/" + name, dest)) {
            r.ok = false;
            r.failure = "the downloaded files differ from the session";
        }
        if (r.ok && r.values["files_done"] != r.values["files_known"]) {
            r.ok = false;
            r.failure = "files done " + r.values["files_done"] + " of " + r.values["files_known"];
        }
        clear_and_sync(dest);
        return r;
    }

    // The reference tools that copy one item of a session into an empty folder.
    static std::vector<std::string> tools() { return {"cp", "tar | tar", "rsync -a"}; }

    // One reference copy of a session item into a fresh folder, in seconds,
    // or -1 when the tool failed or its copy differs from the session.
    double reference(const std::string& tool, const std::string& name, const std::string& item, bool recursive) {
        const std::string dest = o_.work + "/cp-dest";
        const std::string parent = root_ + "/sessions/" + name;
        clear_and_sync(dest);
        fsys::create_directories(dest);
        std::vector<std::string> argv;
        if (tool == "cp") {
            argv = {"/bin/cp"};
            if (recursive) argv.push_back("-r");
            argv.insert(argv.end(), {parent + "/" + item, dest + "/"});
        } else if (tool == "tar | tar") {
            argv = {"/bin/sh", "-c", "tar -C \"$0\" -cf - \"$1\" | tar -C \"$2\" -xf -", parent, item, dest};
        } else {
            argv = {"/usr/bin/rsync", "-a", parent + "/" + item, dest + "/"};
        }
        double s = time_command(argv);
        if (s >= 0 && !same_tree(parent + "/" + item, dest + "/" + item)) s = -1;
        clear_and_sync(dest);
        return s;
    }

    void latency() {
        if (!prepare("small")) return fail("small", "cannot make the session");
        std::vector<ChildResult> runs;
        for (int i = 0; i < o_.runs; ++i) {
            runs.push_back(download("small", 120));
            if (!runs.back().ok) return fail("small", runs.back().failure);
        }
        auto between = [&](const char* from, const char* to) {
            std::vector<double> v;
            for (const auto& r : runs) v.push_back(r.ms_between(from, to));
            return v;
        };
        summary("small", "launch -> connect dialog success (ms)", between("spawned", "connected"), 1000);
        // Where the time goes, each step's median on its own.
        const char* steps[][3] = {
            {"  process start -> main()", "spawned", "main"},
            {"  main() -> application, log and style ready", "main", "app_ready"},
            {"  -> window made", "app_ready", "window_made"},
            {"  -> proxy up, first connect event", "window_made", "open_resolving"},
            {"  -> connect result (worker)", "open_resolving", "open_finished"},
            {"  -> connect dialog success (window)", "open_finished", "connected"},
        };
        for (const auto& step : steps) summary("small", std::string(step[0]) + " (ms)", between(step[1], step[2]), -1);
        summary("small", "folder chosen -> first byte (ms)", between("chosen", "first_byte"), 1000);
    }

    // Downloads of the session beside the reference copies of its item, in
    // turns; false (after saying why) when one of them failed.
    bool rounds(const std::string& name, const std::string& item, bool recursive, int timeout_s,
                const std::vector<std::string>& peers, std::vector<ChildResult>& downloads,
                std::map<std::string, std::vector<double>>& copies) {
        std::vector<std::string> order{"program"};
        for (const auto& t : peers) order.push_back(t);
        for (int round = 0; round < o_.rounds; ++round) {
            std::rotate(order.begin(), order.begin() + 1, order.end());
            for (const auto& who : order) {
                if (who == "program") {
                    downloads.push_back(download(name, timeout_s));
                    if (!downloads.back().ok) return fail(name, downloads.back().failure), false;
                    continue;
                }
                const double s = reference(who, name, item, recursive);
                if (s < 0) return fail(name, who + " failed or its copy differs"), false;
                copies[who].push_back(s);
            }
        }
        return true;
    }

    static double median_of(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? -1 : v[v.size() / 2];
    }

    // The first download's result, for more figures; none when a run failed.
    // No goal against cp when goal_ratio is 0.
    std::optional<ChildResult> against_peers(const std::string& name, const std::string& item, bool recursive,
                                             double goal_ratio, int timeout_s,
                                             const std::vector<std::string>& peers = tools()) {
        if (!prepare(name)) return fail(name, "cannot make the session"), std::nullopt;
        std::vector<ChildResult> downloads;
        std::map<std::string, std::vector<double>> copies;
        if (!rounds(name, item, recursive, timeout_s, peers, downloads, copies)) return std::nullopt;
        auto over = [&](const char* from, const char* to) {
            std::vector<double> v;
            for (const auto& r : downloads) v.push_back(r.ms_between(from, to) / 1000);
            return median_of(v);
        };
        const double whole = over("spawned", "completed");
        const double chosen = over("chosen", "completed");
        const std::string rounds_note = " (median of " + std::to_string(o_.rounds) + ")";
        add(name, "launch -> \"Download completed.\" (s)" + rounds_note, fixed(whole, 3));
        add(name, "folder chosen -> \"Download completed.\" (s)", fixed(chosen, 3));
        add(name, "  of it folder chosen -> first byte (ms)", fixed(over("chosen", "first_byte") * 1000, 1));
        add(name, "folder chosen -> the download's completed signal (s)", fixed(over("chosen", "dl_completed_signal"), 3));
        for (const auto& tool : peers) {
            const std::string label = tool == "cp" && recursive ? "cp -r" : tool;
            const double t = median_of(copies[tool]);
            add(name, label + " (s)", fixed(t, 3));
            // The goal is set against cp; the other tools are for reading.
            const bool goal = tool == "cp" && goal_ratio > 0;
            add(name, "  from the folder choice / " + label, fixed(chosen / t, 2) + "x",
                goal ? "< " + fixed(goal_ratio, 1) + "x" : "", goal ? verdict(chosen / t < goal_ratio) : "");
            add(name, "  from the launch / " + label, fixed(whole / t, 2) + "x");
        }
        common_figures(name, downloads.front());
        return downloads.front();
    }

    // The trees' figures, and the client's goals for a tree of 100,000 files.
    void many() {
        const std::optional<ChildResult> first = against_peers("many", ".", true, 1.2, 3600);
        if (!first) return;
        const double peak_mb = first->number("peak_rss_kib") * 1024 / 1e6;
        add("many", "  goal: peak resident memory of the client (MB)", fixed(peak_mb, 1), "< 200 MB",
            verdict(peak_mb < 200));
        for (const char* phase : {"listing", "download"}) {
            const double gap = first->number(std::string("gap_") + phase + "_ns") / 1e6;
            add("many", std::string("  goal: longest event-loop stall, ") + phase + " (ms)", fixed(gap - 10, 1),
                "< 50 ms", verdict(gap - 10 < 50));
        }
    }

    // One folder of many small files: the memory both processes hold for
    // them, and how long the window's event loop is kept busy.
    void flat() {
        const std::optional<ChildResult> first = against_peers("flat", "flat", true, 0, 7200, {"cp"});
        if (!first) return;
        auto megabytes = [&](const char* key) { return first->number(key) * 1024 / 1e6; };
        add("flat", "  goal: peak resident memory of the client (MB)", fixed(megabytes("peak_rss_kib"), 1),
            "< 200 MB", verdict(megabytes("peak_rss_kib") < 200));
        add("flat", "    of it by \"Download completed.\" (MB)", fixed(megabytes("peak_rss_at_completed_kib"), 1));
        const double proxy_mb = megabytes("proxy_peak_rss_kib");
        add("flat", "  goal: peak resident memory of the proxy (MB)", proxy_mb < 0 ? "?" : fixed(proxy_mb, 1),
            "< 200 MB", verdict(proxy_mb >= 0 && proxy_mb < 200));
    }

    void finish() {
        std::error_code ignored;
        fsys::remove(o_.work + "/result.txt", ignored);
        if (o_.clean) fsys::remove_all(o_.work, ignored);
    }

private:
    void common_figures(const std::string& name, const ChildResult& r) {
        status_bar(name, r);
        add(name, "  download's completed signal -> the box (ms)",
            fixed(r.ms_between("dl_completed_signal", "completed"), 1));
        add(name, "client CPU, main() -> completed (s)", fixed(r.number("cpu_at_completed_s"), 2));
        add(name, "peak resident memory of the client (MB)", fixed(r.number("peak_rss_kib") * 1024 / 1e6, 1));
        for (const char* phase : {"listing", "download", "transfer"})
            add(name, std::string("longest event-loop stall, ") + phase + " (ms)",
                fixed(r.number(std::string("gap_") + phase + "_ns") / 1e6 - 10, 1));
    }

    // What the window counted against the session, and its status bar, when
    // "Download completed." appears and once the window has settled.
    void status_bar(const std::string& name, const ChildResult& r) {
        const std::string bytes = std::to_string(session(name).bytes);
        auto value = [&](const char* key) {
            const auto it = r.values.find(key);
            return it == r.values.end() ? std::string("?") : it->second;
        };
        add(name, "bytes counted by the window / in the session", value("bytes_done") + " / " + bytes);
        add(name, "  settled: counted / total / in the session",
            value("bytes_done_end") + " / " + value("bytes_total_end") + " / " + bytes, "equal",
            verdict(value("bytes_done_end") == bytes && value("bytes_total_end") == bytes));
        add(name, "status bar at \"Download completed.\"", value("status_bar"));
        add(name, "  settled", value("status_bar_end"));
    }

    void summary(const std::string& scenario, const std::string& figure, std::vector<double> v, double goal_ms) {
        std::sort(v.begin(), v.end());
        const double median = v[v.size() / 2];
        std::string value = fixed(median, 1) + " (min " + fixed(v.front(), 1) + ", max " + fixed(v.back(), 1) +
                            ", " + std::to_string(v.size()) + " runs)";
        if (goal_ms > 0)
            add(scenario, figure + ", median", value, "< " + fixed(goal_ms, 0) + " ms", verdict(v.back() < goal_ms));
        else
            add(scenario, figure + ", median", value);
    }

    void fail(const std::string& scenario, const std::string& why) { add(scenario, "FAILED", why); }

    const Options& o_;
    std::string root_;
};

void print_table() {
    std::size_t w0 = 8, w1 = 6, w2 = 5, w3 = 4;
    for (const auto& r : rows) {
        w0 = std::max(w0, r.scenario.size());
        w1 = std::max(w1, r.figure.size());
        w2 = std::max(w2, r.value.size());
        w3 = std::max(w3, r.goal.size());
    }
    auto line = [&](const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                    const std::string& e) {
        std::printf("%-*s  %-*s  %-*s  %-*s  %s\n", int(w0), a.c_str(), int(w1), b.c_str(), int(w2), c.c_str(), int(w3),
                    d.c_str(), e.c_str());
    };
    line("scenario", "figure", "value", "goal", "");
    for (const auto& r : rows) line(r.scenario, r.figure, r.value, r.goal, r.verdict);
}

std::set<std::string> split(const std::string& list) {
    std::set<std::string> out;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.insert(item);
    return out;
}

int usage() {
    std::fprintf(stderr, "usage: bench_window [--work DIR] [--only small,big,tree,many,flat] [--flat FILES] [--runs N] "
                         "[--rounds N] [--table] [--clean]\n");
    return 2;
}

int child_main(int argc, char** argv) {
    WindowRunArgs a;
    for (int i = 2; i < argc; ++i) {
        std::string k = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (k == "--session") a.session = next();
        else if (k == "--root") a.server_root = next();
        else if (k == "--dest") a.destination = next();
        else if (k == "--xdg") a.data_home = next();
        else if (k == "--result") a.result_file = next();
        else if (k == "--timeout") a.timeout_s = std::atoi(next().c_str());
        else if (k == "--table") a.table_style = true;
        else return usage();
    }
    return run_window(a);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return child_main(argc, argv);

    Options o;
    const char* tmp = std::getenv("TMPDIR");
    o.work = std::string(tmp && *tmp ? tmp : "/tmp") + "/vtdl-bench-window";
    for (int i = 1; i < argc; ++i) {
        std::string k = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (k == "--work") o.work = next();
        else if (k == "--only") o.only = split(next());
        else if (k == "--runs") o.runs = std::max(1, std::atoi(next().c_str()));
        else if (k == "--rounds") o.rounds = std::max(1, std::atoi(next().c_str()));
        else if (k == "--table") o.table = true;
        else if (k == "--clean") o.clean = true;
        else if (k == "--flat") {
            o.flat_files = std::max<std::int64_t>(1, std::atoll(next().c_str()));
            o.flat_given = true;
        }
        else return usage();
    }
    if (o.work.empty()) return usage();
    set_flat_files(o.flat_files);
    fsys::create_directories(o.work);
    o.work = fsys::canonical(o.work).string();
    auto wanted = [&](const char* name) { return o.only.empty() || o.only.count(name); };

    std::fprintf(stderr, "work folder %s (%s progress style)\n", o.work.c_str(), o.table ? "table" : "list");
    Bench bench(o);
    if (wanted("small")) bench.latency();
    if (wanted("big")) bench.against_peers("big", "big.bin", false, 1.1, 1800);
    if (wanted("tree")) bench.against_peers("tree", "tree", true, 1.2, 1800);
    if (wanted("many")) bench.many();
    if (o.only.count("flat") || o.flat_given) bench.flat();
    bench.finish();

    std::printf("\n");
    print_table();
    const bool failed = std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.figure == "FAILED"; });
    return failed ? 1 : 0;
}
