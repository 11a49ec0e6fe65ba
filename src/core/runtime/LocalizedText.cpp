#include "core/runtime/LocalizedText.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <cstring>

#include "core/runtime/IcuText.h"

namespace mivora::text {
namespace {

icu::UnicodeString foldedForLocale(std::string_view utf8) {
  const char* language = icu::Locale::getDefault().getLanguage();
  const bool turkic = std::strcmp(language, "tr") == 0 || std::strcmp(language, "az") == 0;
  icu::UnicodeString folded = toUnicode(utf8);
  folded.foldCase(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return folded;
  icu::UnicodeString composed = nfc->normalize(folded, status);
  return U_SUCCESS(status) ? composed : folded;
}

}  // namespace

std::string localizedCaseFolded(std::string_view utf8) { return toUtf8(foldedForLocale(utf8)); }

bool localizedCaseInsensitiveEquals(std::string_view first, std::string_view second) {
  return foldedForLocale(first) == foldedForLocale(second);
}

bool localizedCaseInsensitiveContains(std::string_view text, std::string_view other) {
  if (text.empty() || other.empty()) return false;
  return foldedForLocale(text).indexOf(foldedForLocale(other)) >= 0;
}

}  // namespace mivora::text
