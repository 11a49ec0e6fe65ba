#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "NamedRows.h"
#include "core/model/SecretCheckWork.h"
#include "core/model/SecretMasker.h"

namespace mivora {
namespace {

// Text of one shape, `units` long: most shapes repeat one piece, numbered.
struct ShapeRow {
  const char* name;
  std::string (*text)(std::size_t units);
};

// The bytes the check examined for the text: holding a secret (the clipboard's check) and
// masking it (a shell command's).
std::uint64_t workOf(const std::string& text) {
  const std::uint64_t before = SecretCheckWork::bytesExamined();
  SecretMasker::holdsSecret(text);
  SecretMasker::masked(text);
  return SecretCheckWork::bytesExamined() - before;
}

constexpr std::size_t kUnits = 1000;
constexpr std::size_t kGrowth = 8;

class SecretCheckCostTest : public testing::TestWithParam<ShapeRow> {};

TEST_P(SecretCheckCostTest, costsInProportionToTheText) {
  const std::string small = GetParam().text(kUnits);
  const std::string large = GetParam().text(kUnits * kGrowth);
  const std::uint64_t smallWork = workOf(small);
  const std::uint64_t largeWork = workOf(large);
  ASSERT_GT(smallWork, 0U);
  // Proportion with a margin for the pieces' growing numbers; a search through the rest of the
  // text for every address would make it about 64 times.
  EXPECT_LE(static_cast<double>(largeWork) / static_cast<double>(smallWork), kGrowth * 1.25)
      << smallWork << " bytes examined for " << small.size() << ", " << largeWork << " for "
      << large.size();
}

std::string repeated(std::size_t units, std::string (*piece)(std::size_t number)) {
  std::string text;
  for (std::size_t number = 0; number < units; ++number) text += piece(number);
  return text;
}

std::string number(std::size_t value) { return std::to_string(value); }

INSTANTIATE_TEST_SUITE_P(
    Shapes, SecretCheckCostTest,
    testing::Values(
        ShapeRow{"LogLinesWithOneParameter",
                 [](std::size_t units) {
                   return repeated(units, [](std::size_t n) {
                     return "GET https://example.org/api/v1/item/" + number(n) +
                            "?page=" + number(n % 40) + "\n";
                   });
                 }},
        ShapeRow{"LogLinesWithPathParameters",
                 [](std::size_t units) {
                   return repeated(units, [](std::size_t n) {
                     return "GET https://example.org/cart;jsessionid=" + number(n) +
                            "?item=" + number(n % 40) + " HTTP/1.1\n";
                   });
                 }},
        ShapeRow{"LinksWithFragments",
                 [](std::size_t units) {
                   return repeated(units, [](std::size_t n) {
                     return "see https://example.org/docs/page#section-" + number(n) + "\n";
                   });
                 }},
        ShapeRow{"VideoLinks",
                 [](std::size_t units) {
                   return repeated(units, [](std::size_t n) {
                     return "https://www.youtube.com/watch?v=dQw4w9W" + number(1000 + n % 9000) +
                            "\n";
                   });
                 }},
        ShapeRow{"ShellCommandOfAddresses",
                 [](std::size_t units) {
                   return "curl" + repeated(units, [](std::size_t) {
                            return std::string(" https://example.org/a?page=1");
                          });
                 }},
        ShapeRow{"AddressesEachInTheQueryOfTheLast",
                 [](std::size_t units) {
                   return repeated(units, [](std::size_t n) {
                     return "https://example.org/login/" + number(n) + "?next=";
                   });
                 }},
        ShapeRow{"AddressesEachInThePathOfTheLast",
                 [](std::size_t units) {
                   return repeated(units, [](std::size_t n) {
                     return "https://example.org/" + number(n) + ";v=1/";
                   });
                 }},
        ShapeRow{"AuthorizationHeadersInOneLine",
                 [](std::size_t units) {
                   return repeated(units,
                                   [](std::size_t) { return std::string("Authorization:"); });
                 }},
        ShapeRow{"SecretSettingsInOneWord",
                 [](std::size_t units) {
                   return repeated(units, [](std::size_t) { return std::string("password="); });
                 }},
        ShapeRow{"KeyBlocksWithoutTheirEnd",
                 [](std::size_t units) {
                   return repeated(units, [](std::size_t) {
                     return std::string("-----BEGIN RSA PRIVATE KEY-----\n");
                   });
                 }},
        ShapeRow{"TokenPrefixesInOneWord",
                 [](std::size_t units) {
                   return repeated(units, [](std::size_t) { return std::string("eyJ-xoxb-"); });
                 }},
        ShapeRow{"FishVariableOfALongName",
                 [](std::size_t units) {
                   return "set -x " + std::string(units * 8, 'A') + "_TOKEN" +
                          repeated(units, [](std::size_t) { return std::string(" v"); });
                 }}),
    rowName);

}  // namespace
}  // namespace mivora
