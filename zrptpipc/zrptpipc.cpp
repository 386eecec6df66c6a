/*
 * Both calls keep no state, so repeated or unpaired calls change nothing.
 */
#include "zrptpipc/zrptpipc.h"

namespace zrptpipc {

int startup() noexcept { return 0; }

void cleanup() noexcept {}

}  // namespace zrptpipc
