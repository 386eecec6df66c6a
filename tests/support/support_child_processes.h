// What a test sees of the processes a program started, from /proc: the
// program's own bookkeeping is what is under test, so it is not asked.
#pragma once

#include <QString>
#include <set>
#include <sys/types.h>

// The running (not zombie) child processes of `parent` whose executable is
// `program` (both canonical paths compared).
std::set<pid_t> vtdlTestChildProcesses(pid_t parent, const QString& program);
// True while `pid` exists and has not ended (a zombie has ended).
bool vtdlTestProcessRunning(pid_t pid);
