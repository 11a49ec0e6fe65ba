#pragma once

// The generated file index the file benchmarks measure on: 100k rows (or the first of them)
// under a home folder, named from a small word list, with content of a few words every
// document shares and rarer words drawn from a large vocabulary, so look-ups meet both dense
// and sparse postings. The same seed makes the same index every run.

#include <array>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/MivoraStore.h"

namespace mivora::bench {

inline constexpr std::size_t kGeneratedEntryCount = 100'000;
inline constexpr std::size_t kGeneratedBatchSize = 400;  // what the crawler writes per transaction
inline constexpr std::size_t kCommonContentWords = 8;
inline constexpr std::size_t kRareContentWords = 16;
inline constexpr std::size_t kRareVocabulary = 20'000;

inline constexpr std::array<std::string_view, 32> kWords = {
    "invoice", "report",   "tax",     "quarterly", "budget",  "meeting", "notes",    "draft",
    "résumé",  "contract", "summary", "holiday",   "project", "design",  "research", "receipt",
    "plan",    "review",   "travel",  "insurance", "account", "letter",  "proposal", "minutes",
    "photo",   "march",    "client",  "schedule",  "final",   "backup",  "archive",  "taxes"};
inline constexpr std::array<std::string_view, 6> kExtensions = {"pdf",  "txt", "md",
                                                                "docx", "png", "csv"};

// Writes the first `count` generated entries under `home` (no files behind them) into the
// store, in the crawler's batch size.
inline void fillGeneratedIndex(MivoraStore& store, const std::string& home,
                               std::size_t count = kGeneratedEntryCount) {
  std::mt19937 random(42);
  std::uniform_int_distribution<std::size_t> word(0, kWords.size() - 1);
  std::uniform_int_distribution<std::size_t> rare(0, kRareVocabulary - 1);
  const auto pick = [&] { return std::string(kWords[word(random)]); };
  const std::int64_t generation = store.nextGeneration();
  std::vector<IndexEntry> batch;
  batch.reserve(kGeneratedBatchSize);
  for (std::size_t index = 0; index < count; ++index) {
    // One draw per statement: the order of operands of + is not specified.
    const std::string outer = pick();
    const std::string inner = pick();
    const std::string folder = home + "/" + outer + "/" + inner;
    const std::string stem = pick();
    const std::string name = stem + "-" + std::to_string(index) + "." +
                             std::string(kExtensions[index % kExtensions.size()]);
    std::string content;
    for (std::size_t n = 0; n < kCommonContentWords; ++n) content += pick() + ' ';
    for (std::size_t n = 0; n < kRareContentWords; ++n) {
      content += "term" + std::to_string(rare(random)) + " ";
    }
    IndexEntry made;
    made.record = FileRecord{.path = folder + "/" + name, .name = name};
    made.text = FileText{.name = name, .path = folder, .content = content};
    batch.push_back(std::move(made));
    if (batch.size() == kGeneratedBatchSize) {
      store.upsert(batch, generation);
      batch.clear();
    }
  }
  store.upsert(batch, generation);
}

}  // namespace mivora::bench
