#pragma once

#include <string_view>

// Whether a pipelined reply answers the request it is read for. A server
// that answers out of order, or slips in one reply nobody asked for, shifts
// every later reply by one: caught here, before a body is handed to the
// wrong file. asked is the argument of the BODY sent: an article number or
// a message-id with its brackets.
//
//   asked "123",   "222 123 <a@x> body"  -> answers
//   asked "123",   "222 124 <b@x> body"  -> out of step
//   asked "<a@x>", "222 0 <a@x>"         -> answers (0: no number by id)
//   asked "<a@x>", "222 77 <b@x>"        -> out of step
//   asked "123",   "222 body follows"    -> answers (nothing to compare)
//   asked "123",   "224 overview follows", "220 123 <a@x>" -> out of step
//   asked "123",   "430 no such article" -> answers (a refusal names none)
//
// A success code other than 222 (an ARTICLE or XOVER reply) is out of step:
// its lines would be read as the next reply's.
bool ReplyAnswersRequest(std::string_view statusLine, std::string_view asked);
