// One transfer event: assembled from data messages by the receiver, or a
// confirmation queued by the dispatcher and answered by the event pump.
#pragma once

#include "zrptpipc/events.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <list>
#include <string>

namespace zrptpc {

class ZrpTerminalProxyClientTransferEvent {
public:
    ZrpTerminalProxyClientTransferEvent() = default;
    ZrpTerminalProxyClientTransferEvent(std::uint8_t command, std::uint8_t flags_) : command_code(command), flags(flags_) {}
    virtual ~ZrpTerminalProxyClientTransferEvent();

    bool is_confirmation() const
    {
        return flags == zrptpipc::transfer_event::overwrite_confirmation ||
               flags == zrptpipc::transfer_event::file_confirmation;
    }

    std::uint8_t command_code = 0;
    std::uint8_t flags = 0;
    std::uint64_t first_value = 0;
    std::u16string path;
    std::uint64_t second_value = 0;
    std::uint64_t third_value = 0;
    std::u16string target_path;
    std::u16string destination_path;
    std::tm source_time{};
    std::tm target_time{};
    std::uint16_t reason = 0;
    std::uint32_t source_index = 0;
    bool target_found = false;
    bool source_is_directory = false;
    bool target_is_directory = false;
    std::int32_t values_received = 0;
    std::list<std::u16string> names;
    // The answer and to_all are written before answered is published, and
    // read only after answered was seen.
    std::atomic<bool> answered{false};
    bool answer = false;
    bool to_all = false;
};

}  // namespace zrptpc
