// Encodes ZRPTPIPC messages into byte strings, so that a whole message goes
// to the pipe in one write under one lock.
#pragma once

#include "proxy/WireMessage.h"

#include <string>

namespace proxy {

class WireWriter {
public:
    // Requests and responses: header, family fields by the command's family,
    // the arguments in order. Data messages: the one argument with the ids.
    static std::string encode(const WireMessage& message);
    static std::string data(std::uint16_t term_id, std::uint16_t op_id, const WireArg& value);

    static void put_argument(std::string& out, const WireArg& arg);

private:
    static void token(std::string& out, std::uint8_t code, const void* payload, std::size_t size);
    static void number(std::string& out, std::uint8_t code, std::uint64_t v, std::size_t size);
    static void text(std::string& out, const std::u16string& s, bool null_text);
    static void value(std::string& out, const WireArg& arg);
};

}  // namespace proxy
