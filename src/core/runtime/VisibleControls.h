#pragma once

#include <string>
#include <string_view>

namespace mivora::text {

// The text as one visible line, for titles that come from outside (file names may hold any
// byte but "/" and NUL): a line break (LF or CR) becomes "⏎", every other C0 control and DEL
// its Control Pictures symbol (U+2400 + code, DEL U+2421), a C1 control "�". Everything else
// stays as it is. Only for showing: the item keeps its exact name. Pure; any thread.
std::string withVisibleControls(std::string_view utf8);

}  // namespace mivora::text
