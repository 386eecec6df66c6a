/*
 * Dispatches work on a data argument to the functions of its concrete type, chosen by the type id
 * held in the record or announced in a received header. A constant table holds a row per supported
 * type; the generic calls find that row by linear search and go through its function pointers. On
 * top of this, send_data_message frames one argument between send_begin and send_end, while
 * recv_data_message_body reads a header, allocates a matching record, fills it and hands it to the
 * caller.
 */
#include "zrptpipc/data/arg/_io.h"

#include "zrptpipc/codes.h"
#include "zrptpipc/data/arg/bool.h"
#include "zrptpipc/data/arg/nseq/nts.h"
#include "zrptpipc/data/arg/nts.h"
#include "zrptpipc/data/arg/seq/nts.h"
#include "zrptpipc/data/arg/seq/uint16.h"
#include "zrptpipc/data/arg/tm.h"
#include "zrptpipc/data/arg/uint16.h"
#include "zrptpipc/data/arg/uint32.h"
#include "zrptpipc/data/arg/uint64.h"
#include "zrptpipc/data/arg/uint8.h"
#include "zrptpipc/diag.h"

namespace zrptpipc {
namespace {

constexpr const wchar_t* kModule = L"zrptpipc/data/arg/_io";

struct type_entry {
    std::uint32_t type_id;
    data_arg* (*make)();
    void (*clear)(data_arg*);
    void (*destroy)(data_arg*);
    int (*write)(ipc_filter*, const data_arg*);
    int (*read)(ipc_filter*, data_arg*, const data_header*);
};

// One row per argument type, built from that type's own functions.
template <class Arg, std::uint32_t TypeId, Arg* (*New)(), void (*Clear)(Arg*), void (*Delete)(Arg*),
          int (*Write)(ipc_filter*, const Arg*), int (*Read)(ipc_filter*, Arg*, const data_header*)>
constexpr type_entry row() {
    // The lambdas capture nothing, so they convert to the plain function pointers of type_entry.
    // Their static_casts down to Arg are unchecked: they hold as long as type_id names the type
    // the record was allocated as, so it must not change after creation.
    return type_entry{
        TypeId,
        []() -> data_arg* { return New(); },
        [](data_arg* a) { Clear(static_cast<Arg*>(a)); },
        [](data_arg* a) { Delete(static_cast<Arg*>(a)); },
        [](ipc_filter* f, const data_arg* a) { return Write(f, static_cast<const Arg*>(a)); },
        [](ipc_filter* f, data_arg* a, const data_header* h) { return Read(f, static_cast<Arg*>(a), h); },
    };
}

// Pastes the name into the record type, its id and its five functions: tm gives data_arg_tm,
// type_id_tm, data_arg_tm_new and so on. A new type must follow this naming and get a row in
// kTypes, or find_type returns null for it.
#define ZRPTPIPC_ROW(name)                                                                                     \
    row<data_arg_##name, type_id_##name, data_arg_##name##_new, data_arg_##name##_clear,                       \
        data_arg_##name##_delete, data_arg_##name##_write, data_arg_##name##_read>()

constexpr type_entry kTypes[] = {
    ZRPTPIPC_ROW(bool),       ZRPTPIPC_ROW(uint8),   ZRPTPIPC_ROW(uint16),  ZRPTPIPC_ROW(uint32),
    ZRPTPIPC_ROW(uint64),     ZRPTPIPC_ROW(nts),     ZRPTPIPC_ROW(tm),      ZRPTPIPC_ROW(seq_uint16),
    ZRPTPIPC_ROW(seq_nts),    ZRPTPIPC_ROW(nseq_nts),
};

#undef ZRPTPIPC_ROW

const type_entry* find_type(std::uint32_t type_id) noexcept {
    for (const auto& entry : kTypes)
        if (entry.type_id == type_id)
            return &entry;
    return nullptr;
}

}  // namespace

bool data_arg_type_known(std::uint32_t type_id) noexcept { return find_type(type_id) != nullptr; }

data_arg* data_arg_new(std::uint32_t type_id) noexcept {
    const type_entry* type = find_type(type_id);
    if (!type) {
        ZRPTPIPC_FAIL(error_invalid_parameter);
        return nullptr;
    }
    data_arg* arg = type->make();
    if (!arg)
        ZRPTPIPC_ERROR_TRACE();
    return arg;
}

void data_arg_clear(data_arg* arg) noexcept {
    if (!arg)
        return;
    // An id without a row is passed over silently here, whereas write and read report it as an
    // invalid parameter.
    if (const type_entry* type = find_type(arg->type_id))
        type->clear(arg);
}

void data_arg_delete(data_arg* arg) noexcept {
    if (!arg)
        return;
    if (const type_entry* type = find_type(arg->type_id))
        type->destroy(arg);
}

int data_arg_write(ipc_filter* filter, const data_arg* arg) noexcept {
    if (!arg)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    const type_entry* type = find_type(arg->type_id);
    if (!type)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    ZRPTPIPC_TRY(type->write(filter, arg));
    return 0;
}

int data_arg_read(ipc_filter* filter, data_arg* arg, const data_header* given) noexcept {
    if (!arg)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    const type_entry* type = find_type(arg->type_id);
    if (!type)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    ZRPTPIPC_TRY(type->read(filter, arg, given));
    return 0;
}

int send_data_message(ipc_filter* filter, const data_arg* arg) noexcept {
    // The steps run in wire order and a failing one returns at once, so send_end is reached only
    // after the whole argument was written.
    ZRPTPIPC_TRY(send_begin(filter, kind_data));
    ZRPTPIPC_TRY(data_arg_write(filter, arg));
    ZRPTPIPC_TRY(send_end(filter));
    return 0;
}

int recv_data_message_body(ipc_filter* filter, data_arg** arg) noexcept {
    if (!arg)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    *arg = nullptr;
    data_header header;
    ZRPTPIPC_TRY(recv_data_header(filter, &header));
    data_arg* value = data_arg_new(header.type_id);
    if (!value)
        return ZRPTPIPC_ERROR_TRACE();
    // The header is already off the filter, so it is passed along. The || makes recv_end run only
    // after a successful read, and either failure deletes the record while *arg is still null: the
    // caller owns a record only on success.
    if (data_arg_read(filter, value, &header) != 0 || recv_end(filter) != 0) {
        data_arg_delete(value);
        return ZRPTPIPC_ERROR_TRACE();
    }
    *arg = value;
    return 0;
}

}  // namespace zrptpipc
