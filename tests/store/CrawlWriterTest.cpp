#include "core/store/CrawlWriter.h"

#include <gtest/gtest.h>

#include <string>

#include "core/store/MivoraStore.h"
#include "store/StoreTestSupport.h"

namespace mivora {
namespace {

using storetest::entry;

// More batches than may wait, the same path rewritten by a later one, and an older row
// stamped as seen: the store ends as if each batch had been written in turn, whether the
// writer is finished or only goes out of scope.
TEST(CrawlWriterTest, writesEveryBatchInTheOrderHandedOverUnderItsGeneration) {
  for (const bool finished : {true, false}) {
    SCOPED_TRACE(finished ? "finished" : "out of scope");
    MivoraStore store(std::nullopt);
    store.upsert({entry("/docs/kept.txt", "ledger")}, 1);
    const std::int64_t kept = store.storedModification("/docs/kept.txt")->id;
    {
      CrawlWriter writer(store, 2);
      writer.add({entry("/docs/plan.txt", "draft")}, {});
      for (int i = 0; i < 5; ++i)
        writer.add({entry("/docs/note-" + std::to_string(i) + ".txt", "memo")}, {});
      writer.add({entry("/docs/plan.txt", "final")}, {kept});
      if (finished) writer.finish();
    }
    EXPECT_EQ(store.matches("final", false, 10).size(), 1u);
    EXPECT_TRUE(store.matches("draft", false, 10).empty());
    EXPECT_EQ(store.matches("memo", false, 10).size(), 5u);
    EXPECT_EQ(store.sweep({"/docs"}, 2), 0) << "every row carries the writer's generation";
    EXPECT_EQ(store.count(), 7);
  }
}

}  // namespace
}  // namespace mivora
