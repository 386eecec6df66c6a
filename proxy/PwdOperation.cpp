/*
 * Replies with a constant path, without asking the server, and then finishes.
 */
#include "proxy/PwdOperation.h"

#include "proxy/SafePath.h"

namespace proxy {

// Shut down here, while the run() override still exists for the thread.
PwdOperation::~PwdOperation() { shutdown(); }

void PwdOperation::run() {
    MessageBatch out = batch();
    if (out.add_uint32(0x02000000) && out.add_text(std::string(SafePath::kWorkdir))) send(out);
    finish(0, 0);
}

}  // namespace proxy
