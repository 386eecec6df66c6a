// A listing command run on the server; its output comes back line by line.
#pragma once

#include "zrptpc/ZrpTerminalProxyClientOperation.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace zrptpc {

class ZrpTerminalProxyClientListRawMessage;

class ZrpTerminalProxyClientListRaw : public ZrpTerminalProxyClientOperation {
public:
    // Constructs and runs the create sequence; throws (the object is gone
    // then) or returns the listing with the caller's reference.
    static ZrpTerminalProxyClientListRaw* create_obj(ZrpTerminalProxyClientHandler* handler,
                                                     const fs::VtfsZrpSessionConfiguration* configuration,
                                                     std::uint16_t term_id, const std::u16string& path,
                                                     const std::u16string& options, bool probe);
    ~ZrpTerminalProxyClientListRaw() override;

    bool start() override;
    // True while the listing may continue; none_waiting is set when no item
    // is there: after a wake (a handler thread ended), after 100 ms without
    // one (a proxy that stops without an end code, as on a lost server
    // connection, sends nothing more), or at once after the shutdown.
    bool read_line(std::u16string& line, bool& none_waiting);
    void wake() override;
    std::uint16_t exit_status() const { return exit_status_; }
    bool exit_status_reported() const { return exit_status_reported_; }

    std::uint16_t notify_data(const ZrpTerminalProxyClientDataMessage& message) override;

private:
    ZrpTerminalProxyClientListRaw(ZrpTerminalProxyClientHandler* handler,
                                  const fs::VtfsZrpSessionConfiguration* configuration, std::uint16_t term_id,
                                  const std::u16string& path, const std::u16string& options, bool probe);
    void create_sequence();
    void complete_message();
    std::unique_ptr<ZrpTerminalProxyClientListRawMessage> next_message();

    std::u16string path_;
    std::u16string options_;
    bool probe_;
    std::uint16_t exit_status_ = 0;
    bool ended_ = false;
    bool exit_status_reported_ = false;
    std::mutex lock_;
    std::condition_variable signal_;
    std::unique_ptr<ZrpTerminalProxyClientListRawMessage> under_assembly_;
    std::deque<std::unique_ptr<ZrpTerminalProxyClientListRawMessage>> completed_;
    std::uint64_t wakes_ = 0;
};

}  // namespace zrptpc
