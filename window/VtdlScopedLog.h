// The entry and exit lines of one step: "<name> ..." when it begins, and
// "<name> done." when it ends, unless the step said how it ended (skipped
// with a reason, or done with a detail); an exception that leaves the step
// ends it with "<name> aborted [exception].". Debug level, like every such
// line.
#pragma once

class VtdlScopedLog {
public:
    explicit VtdlScopedLog(const char* name);
    ~VtdlScopedLog();
    VtdlScopedLog(const VtdlScopedLog&) = delete;
    VtdlScopedLog& operator=(const VtdlScopedLog&) = delete;

    // "<name> skipped [reason]."
    void skipped(const char* reason);
    // "<name> <tail>", for the exits that are neither (e.g. "done (end).").
    void end(const char* tail);

private:
    const char* name_;
    int exceptions_;
    bool ended_ = false;
};
