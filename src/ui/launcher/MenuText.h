#pragma once

#include <QString>

#include <string_view>

namespace mivora {

// A text of the core as the text of a Qt action, menu or button. Qt reads "&" there as the
// mark of a mnemonic and drops it ("Privacy & Permissions…" would lose its "&"), so every "&"
// is doubled and shows as itself. Only for those texts: labels and painted texts take "&"
// as it is.
QString menuText(std::string_view text);

}  // namespace mivora
