// A confirmation request of the proxy, queued by the receiver and answered by
// the event dispatcher. One record serves every kind; unused fields stay empty.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace zrptpc {

class ZrpTerminalProxyClientDispatchedEvent {
public:
    // Kinds by the request's family and sub-command.
    static constexpr std::uint8_t kind_overwrite_initiator = 1;
    static constexpr std::uint8_t kind_overwrite_responder = 2;
    static constexpr std::uint8_t kind_file_initiator = 3;
    static constexpr std::uint8_t kind_file_responder = 4;
    static constexpr std::uint8_t kind_user = 241;
    static constexpr std::uint8_t kind_passphrase = 242;
    static constexpr std::uint8_t kind_known_host = 243;

    virtual ~ZrpTerminalProxyClientDispatchedEvent();

    std::uint8_t kind = 0;
    std::u16string host_name;
    std::u16string user_name;
    std::u16string prompt;
    std::u16string pre_prompt;
    std::u16string fingerprint_algorithm;
    std::u16string fingerprint;
    std::u16string known_fingerprint;  // a changed key: the one accepted before
    bool new_unknown = false;
    bool hit_alternative_known = false;
    std::uint32_t source_index = 0;
    std::u16string source_path;
    bool source_is_directory = false;
    std::uint64_t source_size = 0;
    std::tm source_time{};
    bool target_found = false;
    std::u16string target_path;
    bool target_is_directory = false;
    std::uint64_t target_size = 0;
    std::tm target_time{};
    std::u16string destination_path;
    std::uint16_t term_id = 0;
    std::uint16_t op_id = 0;
    std::uint32_t command_id = 0;
    std::uint16_t sequence_number = 0;
};

}  // namespace zrptpc
