// Value equality of two data argument records of any type: head (term id,
// op id, type id, absent flag) and value. A null string differs from an empty
// one; the spare capacity of a growable sequence is not compared.
#pragma once

#include "zrptpipc/_impl/data/arg.h"

namespace zrptpipc::cmd {

bool data_arg_equal(const data_arg* a, const data_arg* b) noexcept;

}  // namespace zrptpipc::cmd
