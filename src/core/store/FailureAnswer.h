#pragma once

#include <string_view>
#include <type_traits>

#include "core/sqlite/SQLiteDatabase.h"

namespace mivora {

// Counts a failed statement of the store in the failure report; a statement stopped by its
// search's stop token is no failure and is not counted.
void noteStatementFailure(std::string_view store, const SQLiteDatabase::Failure& failure);

// How a store gets past a failed statement: runs `work` and answers its result; when one of its
// statements fails, the failure is noted (see `noteStatementFailure`) and `answer()` answers in
// its place. The connection that failed keeps what it learnt (a damaged file), so the store's
// operation still starts afresh when it ends, as the store's own rules say.
template <class Work, class Answer>
auto answerFailure(std::string_view store, Work&& work, Answer&& answer)
    -> std::invoke_result_t<Work&> {
  try {
    return work();
  } catch (const SQLiteDatabase::Failure& failure) {
    noteStatementFailure(store, failure);
    return answer();
  }
}

// For work that answers nothing: a failure leaves what it did before (a transaction is rolled
// back whole).
template <class Work>
void answerFailure(std::string_view store, Work&& work) {
  answerFailure(store, work, [] {});
}

}  // namespace mivora
