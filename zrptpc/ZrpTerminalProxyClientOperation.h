// Base of every proxy operation: created on the proxy (which returns its op
// id), started, polled until it stops working, asked for its result and
// released. Reference-counted: the creator and the handler's routing map
// each hold one reference.
#pragma once

#include "zrptpc/ZrpTerminalProxyClientDataMessage.h"
#include "zrptpipc/cmd/catalogue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace fs {
class VtfsZrpSessionConfiguration;
}

namespace zrptpc {

class ZrpTerminalProxyClientHandler;
class ZrpTerminalProxyClientMessage;

class ZrpTerminalProxyClientOperation {
public:
    using Message = ZrpTerminalProxyClientMessage;

    // An operation's kind is the sub-command of the request that created it.
    static constexpr std::uint8_t kind_transfer = zrptpipc::subcommand_of(zrptpipc::cmd::operation::create::transfer);
    static constexpr std::uint8_t kind_listraw = zrptpipc::subcommand_of(zrptpipc::cmd::operation::create::listraw);
    static constexpr std::uint8_t kind_pwd = zrptpipc::subcommand_of(zrptpipc::cmd::operation::create::pwd);

    ZrpTerminalProxyClientOperation(ZrpTerminalProxyClientHandler* handler,
                                    const fs::VtfsZrpSessionConfiguration* configuration, std::uint16_t term_id);
    ZrpTerminalProxyClientOperation(const ZrpTerminalProxyClientOperation&) = delete;
    ZrpTerminalProxyClientOperation& operator=(const ZrpTerminalProxyClientOperation&) = delete;
    virtual ~ZrpTerminalProxyClientOperation();

    virtual std::uint16_t op_id() const;
    virtual std::uint8_t kind() const;
    virtual bool start();
    virtual bool is_working();
    virtual void shutdown(bool quiet);
    virtual void query_result(std::uint8_t& exit_code, std::uint16_t& reason);
    virtual void abort(std::uint16_t reason, bool flag);
    virtual void on_abort(std::uint16_t reason, bool flag);
    // Gives up the creator's reference; the object may be gone afterwards.
    virtual void release(bool quiet);
    virtual bool check_errors();
    virtual void setup(Message* request, bool first_option, bool atomic_like_saving, bool keep_option,
                       const std::u16string& partial_directory, bool last_option);
    virtual void release_op();
    virtual void on_created();
    virtual void on_released();

    // Receiver thread, under the handler's route lock: one data message for
    // this operation. 0 when consumed; another code ends the receiver.
    virtual std::uint16_t notify_data(const ZrpTerminalProxyClientDataMessage& message);
    // A thread of the handler has ended; wakes waits of the operation.
    virtual void wake();

    void retain();
    // True when the last reference was given up.
    bool release_reference();

    std::uint16_t term_id() const { return term_id_; }
    bool started() const { return started_; }
    bool is_shut_down() const { return shut_down_; }

protected:
    // Pushes a create request filled by the caller and registers the
    // operation under the op id of the response.
    void create_on_proxy(std::unique_ptr<Message> request);
    // The shared command pattern. Returns the response; null only when
    // `quiet_io` let a push or fetch failure pass.
    std::unique_ptr<Message> command(std::uint32_t command_id, const char* name, const char* creation_message,
                                     const std::function<void(Message&)>& fill = {}, bool quiet_io = false);

    ZrpTerminalProxyClientHandler* handler_;
    const fs::VtfsZrpSessionConfiguration* configuration_;

private:
    std::mutex lock_;
    std::int32_t reference_count_ = 1;
    std::uint16_t term_id_;
    std::uint16_t op_id_ = 0;
    std::uint8_t kind_ = 0;
    bool started_ = false;
    bool shut_down_ = false;
    std::uint32_t last_working_query_;
    bool working_ = true;
};

}  // namespace zrptpc
