/*
 * Answers one listing request by sending each output line as its own message, then an end message
 * with the exit status. A probe gets the command's name and does not touch the server. A path that
 * is refused still produces an error line and status 2, as a failed command would. Only a lost
 * server connection ends the operation without the end message.
 */
#include "proxy/ListRawOperation.h"

#include "proxy/ProxyReasons.h"
#include "proxy/Listing.h"
#include "proxy/SafePath.h"

namespace proxy {

ListRawOperation::ListRawOperation(TerminalContext& context, std::uint16_t op_id, std::string path, bool probe)
    : Operation(context, op_id), path_(std::move(path)), probe_(probe) {}

// Called here because run(), path_ and probe_ no longer belong to the object once the base
// destructor starts.
ListRawOperation::~ListRawOperation() { shutdown(); }

bool ListRawOperation::send_line(const std::string& line) {
    // The line keeps its line feed, as the command printed it; that also keeps
    // an empty line from being an empty text.
    MessageBatch out = batch();
    return out.add_uint32(kLine) && out.add_text(line + "\n") && send(out);
}

void ListRawOperation::run() {
    const bool win = context_.flavour == Flavour::Windows;
    int status = 0;
    if (probe_) {
        send_line(Listing::probe_answer(context_.flavour));
    } else {
        auto parts = SafePath::split_remote(path_, win);
        if (!parts) {
            context_.log.info("listing refused: path outside the session");
            send_line(std::string(win ? "dir" : "ls") + ": cannot access '" + path_ + "': Permission denied");
            status = 2;
        } else {
            std::size_t left_out = 0;
            std::shared_ptr<Server> server = context_.server;
            // Declared after `server`, so it is destroyed first, while the server it refers to is
            // still held.
            const Server::StopScope stop_scope(*server, [this] { return stop_requested(); });
            status = server->list(SafePath::join(*parts), context_.flavour,
                                  [this](const std::string& line) { send_line(line); }, left_out);
            if (server->lost()) {
                context_.log.info("listing: server connection lost");
                if (context_.connection_lost) context_.connection_lost();
                finish(1, reason::kConnectionLost);
                return;
            }
            if (left_out)
                context_.log.info("listing: " + std::to_string(left_out) +
                                  " names left out (control characters or not UTF-8)");
        }
    }
    MessageBatch end = batch();
    // The status fills the low 16 bits, which are zero in kEnd: status 2 gives 0x01100002.
    if (end.add_uint32(kEnd | (static_cast<std::uint32_t>(status) & 0xFFFF))) send(end);
    // Success even for status 2: the listing's own failure travels in the end message.
    finish(0, 0);
}

}  // namespace proxy
