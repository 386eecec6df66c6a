// Statistics and recording paths of a whole session, called by the terminal
// proxy client on its receiver thread. Implementations only store values or
// emit signals.
#pragma once

#include <cstdint>
#include <string>

class VtfsSessionHandler {
public:
    virtual ~VtfsSessionHandler() = default;

    virtual void on_tcp_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx) = 0;
    virtual void on_romt_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx) = 0;
    virtual void on_ws_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx) = 0;
    virtual void on_mixed_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx) = 0;
    virtual void on_stat_recording_path_notified(const std::u16string& path) = 0;
    virtual void on_op_stat_recording_path_notified(const std::u16string& path) = 0;
};
