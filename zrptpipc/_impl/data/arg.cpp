/*
 * Prepares, sends and receives the head that precedes the value of a data argument. Writing and
 * reading go through the filter in the same order, data header first and absent flag second, so
 * the two sides stay in step. The reader compares type ids, so data_arg_head_init must have set
 * the expected one in the record before data_arg_head_read.
 */
#include "zrptpipc/_impl/data/arg.h"

#include "zrptpipc/codes.h"
#include "zrptpipc/diag.h"

namespace zrptpipc {
namespace {
constexpr const wchar_t* kModule = L"zrptpipc/_impl/data/arg";
}

void data_arg_head_init(data_arg* arg, std::uint32_t type_id) noexcept {
    if (!arg)
        return;
    arg->term_id = 0;
    arg->op_id = 0;
    arg->type_id = type_id;
    arg->absent = 1;
}

int data_arg_head_write(ipc_filter* filter, const data_arg* arg) noexcept {
    if (!filter || !arg)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    const data_header header{arg->term_id, arg->op_id, arg->type_id};
    ZRPTPIPC_TRY(write_data_header(filter, &header));
    ZRPTPIPC_TRY(write_bool(filter, arg->absent != 0));
    return 0;
}

int data_arg_head_read(ipc_filter* filter, data_arg* arg, const data_header* given) noexcept {
    if (!filter || !arg)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    debug_trace(kModule, __LINE__, L"RECV DATA_ARG ...");
    data_header header;
    ZRPTPIPC_TRY(take_data_header(filter, &header, given));
    // The value tokens that follow are those of the record's type; another
    // type id means the message is not what the reader expects.
    if (header.type_id != arg->type_id)
        return ZRPTPIPC_FAIL(error_malformed);
    // The ids are stored only after the type matched, so a mismatch leaves the record as it was.
    arg->term_id = header.term_id;
    arg->op_id = header.op_id;
    ZRPTPIPC_TRY(read_bool(filter, &arg->absent));
    return 0;
}

}  // namespace zrptpipc
