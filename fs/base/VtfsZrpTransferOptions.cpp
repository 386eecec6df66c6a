/*
 * Defines the virtual destructor out of line, which anchors the class's vtable here.
 */
#include "fs/base/VtfsZrpTransferOptions.h"

namespace fs {

VtfsZrpTransferOptions::~VtfsZrpTransferOptions() = default;

}  // namespace fs
