// One command or data message: header, family fields and one data argument
// per catalogue entry, reachable by label ("S17", "T20") or by index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zrptpipc/cmd/catalogue.h"
#include "zrptpipc/codes.h"
#include "zrptpipc/data/arg/_io.h"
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

namespace zrptpipc::cmd {

struct DataArgDeleter {
    void operator()(data_arg* arg) const noexcept { data_arg_delete(arg); }
};
using DataArgPtr = std::unique_ptr<data_arg, DataArgDeleter>;

// The type id of each typed record, for checked casts.
template <class T> struct record_type;
template <> struct record_type<data_arg_bool> { static constexpr std::uint32_t id = type_id_bool; };
template <> struct record_type<data_arg_uint8> { static constexpr std::uint32_t id = type_id_uint8; };
template <> struct record_type<data_arg_uint16> { static constexpr std::uint32_t id = type_id_uint16; };
template <> struct record_type<data_arg_uint32> { static constexpr std::uint32_t id = type_id_uint32; };
template <> struct record_type<data_arg_uint64> { static constexpr std::uint32_t id = type_id_uint64; };
template <> struct record_type<data_arg_nts> { static constexpr std::uint32_t id = type_id_nts; };
template <> struct record_type<data_arg_tm> { static constexpr std::uint32_t id = type_id_tm; };
template <> struct record_type<data_arg_seq_uint16> { static constexpr std::uint32_t id = type_id_seq_uint16; };
template <> struct record_type<data_arg_seq_nts> { static constexpr std::uint32_t id = type_id_seq_nts; };
template <> struct record_type<data_arg_nseq_nts> { static constexpr std::uint32_t id = type_id_nseq_nts; };

class Message {
public:
    // A command request / response of catalogue command `id`, every argument
    // absent. Null with last error 87 for an id not in the catalogue, 8 when
    // memory is short.
    static std::unique_ptr<Message> request(std::uint32_t id, std::uint16_t term_id = 0,
                                            std::uint16_t op_id = 0) noexcept;
    static std::unique_ptr<Message> response(std::uint32_t id, std::uint16_t term_id = 0,
                                             std::uint16_t op_id = 0) noexcept;
    // The response to `request`: same id, sequence number, term id and op id,
    // result 0.
    static std::unique_ptr<Message> response_to(const Message& request) noexcept;
    // A data message carrying `arg` (its term id, op id and type id are the
    // message header). Null with 87 for a null argument.
    static std::unique_ptr<Message> data(DataArgPtr arg) noexcept;
    // Data messages of one present value, as the proxy sends them.
    static std::unique_ptr<Message> data_uint16(std::uint16_t term_id, std::uint16_t op_id,
                                                std::uint16_t value) noexcept;
    static std::unique_ptr<Message> data_uint32(std::uint16_t term_id, std::uint16_t op_id,
                                                std::uint32_t value) noexcept;
    static std::unique_ptr<Message> data_uint64(std::uint16_t term_id, std::uint16_t op_id,
                                                std::uint64_t value) noexcept;
    // 65535 or more characters: null with 65532.
    static std::unique_ptr<Message> data_nts(std::uint16_t term_id, std::uint16_t op_id,
                                             std::u16string_view text) noexcept;

    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    ~Message();

    Kind kind() const noexcept { return kind_; }
    // Null for data messages.
    const CommandSpec* spec() const noexcept { return spec_; }
    std::uint32_t id() const noexcept { return id_; }
    std::uint16_t sequence() const noexcept { return sequence_; }
    void set_sequence(std::uint16_t sequence) noexcept { sequence_ = sequence; }
    // Takes the filter's next sequence number (0 or -1 with last error).
    int take_sequence(ipc_filter* filter) noexcept;
    std::uint16_t result() const noexcept { return result_; }
    void set_result(std::uint16_t result) noexcept { result_ = result; }
    std::uint16_t term_id() const noexcept { return term_id_; }
    // For a data message these also set the argument's own ids, which are
    // what goes on the wire.
    void set_term_id(std::uint16_t term_id) noexcept;
    std::uint16_t op_id() const noexcept { return op_id_; }
    void set_op_id(std::uint16_t op_id) noexcept;

    // Catalogue entries of this message's arguments, in wire order (empty for
    // a data message, whose one argument is arg(0)).
    std::span<const ArgSpec> arg_specs() const noexcept;
    std::size_t arg_count() const noexcept { return args_.size(); }
    // The argument at `index` or with label `name`; null when there is none
    // and for the embedded message slot of `rop`.
    data_arg* arg(std::size_t index) const noexcept;
    data_arg* arg(std::string_view name) const noexcept;
    // Typed view of an argument; null when missing or of another type.
    template <class T>
    T* arg_as(std::string_view name) const noexcept
    {
        data_arg* a = arg(name);
        return a && a->type_id == record_type<T>::id ? static_cast<T*>(a) : nullptr;
    }
    // The transfer create request (RP2) / response (RPR2) nested in `rop`.
    Message* embedded() const noexcept { return embedded_.get(); }

    // Typed access by label. Each returns 0, or -1 with the last error set:
    // 87 for a label this message lacks or a type that does not match, 1235
    // for a get of an absent value, and the codes of the argument's setter.
    int set_bool(std::string_view name, bool value) noexcept;
    int set_uint8(std::string_view name, std::uint8_t value) noexcept;
    int set_uint16(std::string_view name, std::uint16_t value) noexcept;
    int set_uint32(std::string_view name, std::uint32_t value) noexcept;
    int set_uint64(std::string_view name, std::uint64_t value) noexcept;
    // A present text (may be empty).
    int set_nts(std::string_view name, std::u16string_view text) noexcept;
    int set_tm(std::string_view name, const tm_value& value) noexcept;
    // Sequences: one element more; the absent flag is left as it is.
    int append_uint16(std::string_view name, std::uint16_t value) noexcept;
    int append_nts(std::string_view name, std::u16string_view text) noexcept;
    // Sets the absent flag alone (sequences are sent with it at 1).
    int set_present(std::string_view name, bool present) noexcept;
    // Back to absent with a zero value, a null string or an empty sequence.
    int clear_arg(std::string_view name) noexcept;

    bool is_present(std::string_view name) const noexcept;
    int get_bool(std::string_view name, bool* value) const noexcept;
    int get_uint8(std::string_view name, std::uint8_t* value) const noexcept;
    int get_uint16(std::string_view name, std::uint16_t* value) const noexcept;
    int get_uint32(std::string_view name, std::uint32_t* value) const noexcept;
    int get_uint64(std::string_view name, std::uint64_t* value) const noexcept;
    // Absent or without text: 1235.
    int get_nts(std::string_view name, std::u16string* text) const noexcept;
    int get_tm(std::string_view name, tm_value* value) const noexcept;
    // Elements of a sequence, present or not (a null element reads as empty).
    int get_uint16s(std::string_view name, std::vector<std::uint16_t>* values) const noexcept;
    int get_strings(std::string_view name, std::vector<std::u16string>* values) const noexcept;

    // Same kind, header, family fields, arguments and embedded message.
    bool equals(const Message& other) const noexcept;

private:
    Message(Kind kind, const CommandSpec* spec, std::uint32_t id) noexcept;
    static std::unique_ptr<Message> make(Kind kind, std::uint32_t id, std::uint16_t term_id,
                                         std::uint16_t op_id) noexcept;
    int allocate_args() noexcept;
    // Argument `name` if it has type `type_id`, else null with 87 traced.
    data_arg* typed(std::string_view name, std::uint32_t type_id) const noexcept;
    // typed() as the record type (const Record for the getters).
    template <class Record>
    Record* typed_as(std::string_view name) const noexcept
    {
        return static_cast<Record*>(typed(name, record_type<std::remove_const_t<Record>>::id));
    }

    Kind kind_;
    const CommandSpec* spec_;
    std::uint32_t id_;
    std::uint16_t sequence_ = 0;
    std::uint16_t result_ = 0;
    std::uint16_t term_id_ = 0;
    std::uint16_t op_id_ = 0;
    std::vector<DataArgPtr> args_;
    std::unique_ptr<Message> embedded_;
};

}  // namespace zrptpipc::cmd
