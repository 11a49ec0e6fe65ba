#include "core/understanding/planning/PlannerWords.h"

namespace mivora {
namespace {

PlannerWords makeWords() {
  return {
      .mail = {"mail", "mails", "email", "emails", "e-mail", "inbox", "gmail", "outlook"},
      .messages = {"imessage", "imessages", "whatsapp", "sms", "texts"},
      .screenshot = {"screenshot", "screenshots", "screengrab", "screencap"},
      .image = {"image", "images", "photo", "photos", "picture", "pictures", "pic", "pics"},
      .attachment = {"attachment", "attachments", "attached"},
      .codeNouns = {"function", "functions", "method", "methods", "class", "classes", "code",
                    "snippet", "implementation", "logic"},
      .strongCodeNouns = {"function", "functions", "method", "methods"},
      .usage = {"use", "uses", "used", "using", "usage", "usages", "reference", "references",
                "referenced", "call", "calls", "called", "callers", "caller", "import", "imports"},
      .filler = {"show",    "me",     "give",  "find",    "get",   "list",  "all",    "every",
                 "that",    "this",   "it",    "those",   "these", "the",   "a",      "an",
                 "of",      "for",    "to",    "in",      "on",    "at",    "is",     "are",
                 "was",     "where",  "which", "who",     "what",  "how",   "please", "any",
                 "some",    "file",   "files", "folder",  "my",    "i",     "want",   "need",
                 "look",    "search", "open",  "where's", "whats", "there", "have",   "has",
                 "between", "and",    "or",    "about",   "with",  "from",  "by",     "does",
                 "do",      "did",    "can",   "you"},
      .connectors = {"with", "using", "via", "through", "for", "of", "in", "to", "and", "a", "an",
                     "the"},
      .personMarkers = {"from", "by", "with", "to", "and", "between", "sent"},
      .nameStops = {"that",  "who",       "which",      "where",    "about", "on",    "in",
                    "last",  "this",      "yesterday",  "today",    "give",  "show",  "gave",
                    "sent",  "having",    "containing", "contains", "has",   "have",  "had",
                    "with",  "regarding", "for",        "at",       "over",  "since", "before",
                    "after", "the",       "a",          "an",       "me",    "my",    "please",
                    "and",   "or",        "of",         "is",       "are",   "was",   "were"},
      .self = {"me", "us", "myself", "i"},
      .typeNouns = {"class", "classes", "struct", "widget", "type", "interface"},
      .mailKind = {"mail", "mails", "email", "emails"},
  };
}

}  // namespace

const PlannerWords& PlannerWords::shared() {
  static const PlannerWords words = makeWords();
  return words;
}

}  // namespace mivora
