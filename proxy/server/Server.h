// What the operations of a terminal need from the server they reach: its
// listing lines, the plan of a transfer and the files it reads. Two backends
// stand behind it: a folder on this machine (FolderServer) and a real server
// over SSH/SFTP (SshServer).
#pragma once

#include "proxy/ServerRoot.h"
#include "proxy/TransferPlan.h"
#include "proxy/server/ServerFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace proxy {

// A plan told as the walk fills it in, so that a transfer may begin with
// the files that are final while the rest of the tree is still walked.
struct PlanGrowth {
    // Held by the walk whenever it appends to the plan: whoever reads the
    // plan from another thread meanwhile takes it too.
    std::mutex lock;
    // Every name the plan will hold in a folder is told (the lock held)
    // before the first file of that folder is appended.
    std::function<void(std::string_view folder, const std::vector<std::string_view>& names)> names;
    // Files were appended, each final (on the walking thread, the lock not held).
    std::function<void()> grown;
};

class Server {
public:
    using LineSink = std::function<void(const std::string& line)>;

    virtual ~Server() = default;

    // Lists `relative` (components below the session joined with '/', empty
    // = the working directory) as the flavour's listing command prints it;
    // error lines included; `left_out` counts the names that cannot be
    // listed. Returns the command's exit status.
    virtual int list(const std::string& relative, Flavour flavour, const LineSink& sink, std::size_t& left_out) = 0;

    // Every file below the sources, in walk order, with the folders to make.
    virtual TransferPlan plan(const std::vector<std::string>& sources, bool backslashes) = 0;
    // The same plan, made in `into` (empty): a backend whose walk takes a
    // while tells it as it grows; by default it comes whole at the end,
    // with neither hook called.
    virtual void plan_growing(TransferPlan& into, PlanGrowth& growth, const std::vector<std::string>& sources,
                              bool backslashes) {
        TransferPlan whole = plan(sources, backslashes);
        std::lock_guard<std::mutex> g(growth.lock);
        into = std::move(whole);
    }

    // Opens a planned file for reading; null with `failure` set when it
    // cannot be read (or no longer is a regular file inside the session).
    virtual std::unique_ptr<ServerFile> open(const PlannedFile& file, std::uint16_t& failure) = 0;

    // The files the transfer is about to read, in its order: a backend with
    // a round trip per file may fetch small ones ahead, and keeps the
    // pointers (the files outlive it). Ends with end_read_ahead(), and
    // open() finds a fetched file by its address. `more`: further files
    // follow by read_ahead_more(), the last call with `last`.
    virtual void read_ahead(const std::vector<const PlannedFile*>& files, bool more = false) { (void)files, (void)more; }
    virtual void read_ahead_more(const std::vector<const PlannedFile*>& files, bool last) { (void)files, (void)last; }
    virtual void end_read_ahead() {}

    // How many threads may open and read files of this server at once (each
    // with its own open()); 1 keeps every open in the plan's order.
    virtual unsigned writers() const { return 1; }

    // The connection to the server is gone: what runs ends with 0xBFFC.
    virtual bool lost() const { return false; }
    // Ends the connection to the server (the terminal disconnects).
    virtual void close() {}

    // The stop of a running operation (`owner`): a backend whose requests can
    // wait on the server gives up such a wait soon after any registered stop
    // turns true. An empty `stop` removes the owner's.
    virtual void set_stop(const void* owner, std::function<bool()> stop) { (void)owner, (void)stop; }
    // Registers an operation's stop for a scope (its run).
    class StopScope {
    public:
        StopScope(Server& server, std::function<bool()> stop) : server_(server) {
            server_.set_stop(this, std::move(stop));
        }
        ~StopScope() { server_.set_stop(this, {}); }
        StopScope(const StopScope&) = delete;
        StopScope& operator=(const StopScope&) = delete;

    private:
        Server& server_;
    };
};

}  // namespace proxy
