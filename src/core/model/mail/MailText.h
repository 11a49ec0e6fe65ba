#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/mail/MailPerson.h"
#include "core/runtime/Date.h"

// Text functions of mail headers: RFC 2047 encoded words, address lists and the word rule by
// which people and subjects are matched. All are pure and safe to call from any thread.
namespace mivora::MailText {

// The raw header value with every decodable encoded word ("=?charset?B|Q?payload?=")
// replaced by its text. Blanks between two encoded words are dropped (RFC 2047 §6.2); an
// encoded word that cannot be decoded stays as written.
std::string decodeWords(std::string_view raw);

// The text of one encoded word's payload: Base64 when `base64`, else the Q encoding. A
// charset that the converter library does not know is read as UTF-8. Nothing when the
// payload is not valid Base64 or its bytes are not valid in the charset.
std::optional<std::string> decodePayload(std::string_view payload, std::string_view charset,
                                         bool base64);

// The persons of an address header (From, To, Cc) in header order. Parts with neither an
// address in angle brackets nor an at sign are dropped; a group's name is dropped and its
// members are listed.
std::vector<MailPerson> parseAddresses(std::string_view raw);

// The instant of a Date header value, read by the first of five RFC 5322 patterns that takes
// the whole text (locale "en_US_POSIX"; a zone name in parentheses at the end is dropped).
// Nothing when none does. Any thread: each thread keeps its own formatters.
std::optional<Date> parseDate(std::string_view raw);

// The folded words of a text: case and accents folded away, then the maximal runs of
// letters and numbers.
std::vector<std::string> tokens(std::string_view text);

}  // namespace mivora::MailText
