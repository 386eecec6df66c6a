// Options of one copy from the server to the local disk. The download fills
// flags and resume_info_path; the transfer operation turns the record into
// its create request.
#pragma once

#include <cstdint>
#include <list>
#include <string>

namespace fs {

class VtfsZrpTransferOptions {
public:
    VtfsZrpTransferOptions() = default;
    VtfsZrpTransferOptions(const VtfsZrpTransferOptions&) = default;
    VtfsZrpTransferOptions& operator=(const VtfsZrpTransferOptions&) = default;
    virtual ~VtfsZrpTransferOptions();

    // True when every bit of `bits` is set in the field.
    bool has_flags(std::uint32_t bits) const { return (flags & bits) == bits; }
    bool has_mode_flags(std::uint32_t bits) const { return (mode_flags & bits) == bits; }
    void add_flags(std::uint32_t bits) { flags |= bits; }
    void add_mode_flags(std::uint32_t bits) { mode_flags |= bits; }

    std::uint32_t flags = 0;
    std::u16string resume_info_path;
    std::u16string text_2, text_3, text_4, text_5;
    std::int64_t value_1 = -1;
    std::int64_t value_2 = -1;
    std::u16string partial_directory;
    std::u16string text_6, text_7, text_8, text_9, text_10;
    std::list<std::u16string> filters;
    std::uint32_t mode_flags = 0;
    std::int64_t value_3 = -1;
    std::int64_t value_4 = -1;
};

}  // namespace fs
