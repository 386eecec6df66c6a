// A raw listing: the lines the server's listing command prints for a folder
// of the session, then its exit status; or, as a probe, the command's name.
#pragma once

#include "proxy/Operation.h"

#include <string>

namespace proxy {

class ListRawOperation : public Operation {
public:
    ListRawOperation(TerminalContext& context, std::uint16_t op_id, std::string path, bool probe);
    ~ListRawOperation() override;

    // Data messages of one output item: a naming value, then a text.
    static constexpr std::uint32_t kLine = 0x01010000;
    static constexpr std::uint32_t kEnd = 0x01100000;

protected:
    void run() override;

private:
    bool send_line(const std::string& line);
    std::string path_;
    bool probe_;
};

}  // namespace proxy
