#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "NamedRows.h"
#include "core/understanding/analysis/AtFilter.h"

namespace mivora {
namespace {

struct ExtractCase {
  const char* name;
  const char* text;
  std::optional<AtFilter::Match> match;
};

class AtFilterExtract : public testing::TestWithParam<ExtractCase> {};

TEST_P(AtFilterExtract, findsTheFirstAtWordAndRemovesIt) {
  EXPECT_EQ(AtFilter::extract(GetParam().text), GetParam().match);
}

AtFilter::Match file(FileCategory category, const char* trigger, const char* remainder) {
  return {ResourceType::file(category), trigger, remainder};
}

INSTANTIATE_TEST_SUITE_P(
    AtFilter, AtFilterExtract,
    testing::Values(
        ExtractCase{"LettersOfEitherCase", "@PDF budget", file(FileCategory::pdf, "pdf", "budget")},
        ExtractCase{"AtTheEnd", "budget @screenshots",
                    file(FileCategory::screenshot, "screenshots", "budget")},
        ExtractCase{"TabsAreWindows", "@tabs chrome",
                    AtFilter::Match{ResourceType::window(), "tabs", "chrome"}},
        ExtractCase{"AnyFileAtAll", "@files report",
                    AtFilter::Match{ResourceType::file(), "files", "report"}},
        ExtractCase{"Applications", "@app zoom",
                    AtFilter::Match{ResourceType::application(), "app", "zoom"}},
        ExtractCase{"Clipboard", "@clipboard link",
                    AtFilter::Match{ResourceType::clipboard(), "clipboard", "link"}},
        ExtractCase{"BareAt", "budget @", std::nullopt},
        ExtractCase{"AtBeforeADigit", "@2 pdfs", std::nullopt},
        ExtractCase{"LettersStopAtADigit", "@pdf2 report",
                    file(FileCategory::pdf, "pdf", "2 report")},
        ExtractCase{"OnlyTheFirstAtWordIsTried", "@foo @pdf", std::nullopt},
        ExtractCase{"BareAtIsSkipped", "@ @pdf budget",
                    file(FileCategory::pdf, "pdf", "@  budget")},
        ExtractCase{"GluedToAWord", "budget@pdf", file(FileCategory::pdf, "pdf", "budget")},
        ExtractCase{"InnerSpacesStay", "find @pdf report",
                    file(FileCategory::pdf, "pdf", "find  report")},
        ExtractCase{"OnlyTheFilter", "@video", file(FileCategory::video, "video", "")},
        ExtractCase{"WideSpacesAndTabsAreTrimmed", "\u3000\t@pdf budget\u00A0",
                    file(FileCategory::pdf, "pdf", "budget")},
        ExtractCase{"LineBreaksAreKept", "@pdf budget\n",
                    file(FileCategory::pdf, "pdf", "budget\n")},
        // Lower-casing "İ" takes one byte more; the word is still cut where it was typed.
        ExtractCase{"LengthChangingLetterBeforeTheFilter", "\u0130stanbul @PDF trip",
                    file(FileCategory::pdf, "pdf", "\u0130stanbul  trip")},
        ExtractCase{"NoAt", "budget report", std::nullopt}),
    rowName);

TEST(AtFilter, offersFourteenOptionsWhoseTriggersAreUnderstood) {
  const auto& options = AtFilter::options();
  ASSERT_EQ(options.size(), 14U);
  EXPECT_EQ(options.front(), (AtFilterOption{"file", "Files", "doc", ResourceType::file()}));
  EXPECT_EQ(options.back(), (AtFilterOption{"clipboard", "Clipboard", "doc.on.clipboard",
                                            ResourceType::clipboard()}));
  std::set<std::string> triggers;
  for (const AtFilterOption& option : options) {
    triggers.insert(option.trigger);
    const auto understood = AtFilter::lookup().find(option.trigger);
    ASSERT_NE(understood, AtFilter::lookup().end()) << option.trigger;
    EXPECT_EQ(understood->second, option.resourceType) << option.trigger;
  }
  EXPECT_EQ(triggers.size(), options.size());
  EXPECT_EQ(AtFilter::lookup().size(), 51U);
}

}  // namespace
}  // namespace mivora
