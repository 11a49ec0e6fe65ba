#pragma once

#include <string>
#include <vector>

#include "core/model/IndexPolicy.h"
#include "core/model/SearchCandidate.h"
#include "core/store/MivoraStore.h"

// Indexed files received from given people (mail attachments, messages), for mail answers.
namespace mivora::SenderFiles {

// Up to `limit` files whose stored sender matches one of the people, newest modification
// first. Only files the policy allows and that still exist count towards the limit. Empty
// without people (the store is not asked). Blocking; any thread.
std::vector<SearchCandidate> filesFromSenders(MivoraStore& store, const IndexPolicy& policy,
                                              const std::vector<std::string>& fromSenders,
                                              int limit);

}  // namespace mivora::SenderFiles
