// Library start-up and clean-up of the codec.
#pragma once

namespace zrptpipc {

// Returns 0; kept as a call so that callers treat any other result as fatal.
int startup() noexcept;
// Nothing to release; the counterpart of startup().
void cleanup() noexcept;

}  // namespace zrptpipc
