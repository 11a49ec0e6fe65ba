#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/InstalledApplications.h"

namespace mivora::gio {

// Starts the application with the URIs in a session of its own (setsid), so it neither dies
// with the launcher nor shares its terminal signals. Applications that the desktop starts
// over D-Bus are already independent of the launcher. False when it could not be started.
bool launchInOwnSession(GAppInfo* application, const std::vector<std::string>& uris);

// The application as the rest of the program knows it: the desktop-file id without
// ".desktop", the entry's file, its untranslated Name= and the name GIO shows when that
// differs. Nothing for an application that is not described by a desktop entry.
std::optional<InstalledApplication> describe(GAppInfo* application);

}  // namespace mivora::gio
