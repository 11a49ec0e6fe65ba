#pragma once

#include "core/model/ResultKind.h"

namespace mivora {

// The rows that ask the computer to do something, as `SystemActionCandidateProvider` makes
// them: a calculation ("Calculator", Return copies the result), a system toggle ("System",
// run by the launcher, its tile by the words of its title) and a shortcut ("Shortcuts", run).
ResultKind calculationResultKind();
ResultKind systemToggleResultKind();
ResultKind shortcutResultKind();

}  // namespace mivora
