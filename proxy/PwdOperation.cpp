#include "proxy/PwdOperation.h"

#include "proxy/SafePath.h"

namespace proxy {

PwdOperation::~PwdOperation() { shutdown(); }

void PwdOperation::run() {
    send(WireArg::u32(0x02000000));
    send(WireArg::str(from_utf8(SafePath::kWorkdir)));
    finish(0, 0);
}

}  // namespace proxy
