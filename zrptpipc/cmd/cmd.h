// ZRPTPIPC command messages: build, send, receive and inspect them.
//
// Every command of the catalogue (zrptpipc/cmd/catalogue.h) has a request
// and a response; a Message holds one of them with its header, family
// fields (term id, op id) and one data argument per catalogue entry, all
// absent until set. Arguments are reached by their label ("S17", "T20").
//
// Build and send (a client request):
//
//     using namespace zrptpipc::cmd;
//     auto request = Message::request(term::connect::ctco_start, term_id);
//     request->set_nts("S1", u"files.example.com");   // present
//     request->set_uint16("S2", 22);
//     request->append_uint16("S3", 1);                // sequences stay absent
//     request->take_sequence(filter);                 // or set_sequence(n)
//     if (send_message(filter, *request) != 0) { /* platform::last_error() */ }
//
// Receive anything (the receiver thread of either peer):
//
//     Received in = receive_message(filter, Peer::client);
//     if (!in) { /* in.error: 87 unknown command, 65535 unknown family, ... */ }
//     Message& m = *in.message;
//     switch (m.kind()) {
//     case Kind::response: m.id(), m.sequence(), m.result(), m.term_id() ...
//     case Kind::request:  a confirmation: m.get_nts("KH1", &host) ...
//     case Kind::data:     m.arg(0) is the data argument;
//                          m.term_id(), m.op_id(), m.arg(0)->type_id
//     }
//
// Answer a request (confirmations on the client, every command on the proxy):
//
//     auto answer = Message::response_to(m);          // id, seq, term, op echoed
//     answer->set_bool("KHR1", true);
//     answer->set_result(0);
//     send_message(filter, *answer);
//
// Data messages (proxy): Message::data_uint32(term_id, op_id, value) and its
// uint16 / uint64 / nts siblings, or Message::data(DataArgPtr(arg)) for an
// argument made with data_arg_new and the zrptpipc/data/arg/... setters; then
// send_message. The client reads them back as Kind::data, value in
// m.arg(0) (m.arg_as is by label and does not apply).
//
// Threads: the filter's locks guard only the begin and end tokens, so each
// direction must be driven by one thread at a time (one sender thread, one
// receiver thread), or by callers that hold a lock of their own around
// send_message.
//
// The `rop` request / response carry a transfer create request / response in
// place of RP2 / RPR2: reach it with embedded().
//
// Conventions: setters and getters return 0, or -1 with platform::last_error()
// set (87 for a label the message lacks or a type mismatch, 1235 for reading
// an absent value). Message factories return null with the last error set.
// encode / decode handle a body without frame tokens, for a caller that
// writes the frame itself or has already read the header.
#pragma once

#include "zrptpipc/cmd/catalogue.h"
#include "zrptpipc/cmd/message.h"
#include "zrptpipc/cmd/message_io.h"
