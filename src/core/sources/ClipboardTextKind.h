#pragma once

#include <string>
#include <string_view>

namespace mivora::ClipboardTextKind {

// The words that name the kinds of text a copy holds, joined by single spaces, so that "the
// url I copied" or "the phone number I copied" finds it: "link url web address website" for a
// web address, "email address" for an e-mail address, "phone number telephone" for a
// telephone number, "postal address street" for a street address, "path folder file" for a
// file path, "number" for a number alone, "code command snippet" for a command or code. Empty
// when the text is none of these. Reads at most the first 2048 bytes. Any thread.
std::string words(std::string_view content);

}  // namespace mivora::ClipboardTextKind
