#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/MivoraResources.h"

namespace mivora {

// The capture privacy gate's word table: which applications and windows activity capture
// never looks at, and which on-screen windows mean that the screen is being shared. Loaded
// from "lexicon/privacy.json" of the resource bundle, a JSON object with the four lists below
// (each required, an array of text); any fault in the file gives the built-in lists, all four
// together.
//
// Every test compares an entry with lower-cased text, so the entries are lower-cased when the
// table is loaded: a file entry written "KeyChain" still keeps "com.keychain.x" out.
struct CapturePrivacyLexicon {
  // Fragments of bundle identifiers whose applications are never captured.
  std::vector<std::string> prohibitedBundleFragments;
  // Fragments of window titles that mark private or sensitive windows.
  std::vector<std::string> prohibitedTitleFragments;
  // Application names whose on-screen windows mean the screen is shared.
  std::vector<std::string> screenSharingOwners;
  // Fragments of on-screen window titles that mean the screen is shared.
  std::vector<std::string> screenSharingTitleFragments;

  friend bool operator==(const CapturePrivacyLexicon&, const CapturePrivacyLexicon&) = default;

  static CapturePrivacyLexicon builtIn();
  // The table in the JSON text, lower-cased, or nothing when it is not JSON or a list is
  // missing or holds anything but text.
  static std::optional<CapturePrivacyLexicon> fromJson(std::string_view json);
  // The bundle's "lexicon/privacy.json", or the built-in table.
  static CapturePrivacyLexicon load(const MivoraResources::Bundle& bundle);
};

}  // namespace mivora
