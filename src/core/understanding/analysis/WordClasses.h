#pragma once

#include "core/understanding/analysis/AnalysisPass.h"

// The stages of an analysis that sort the remaining words into classes by the lexicon's word
// lists, and the flags and counts the plan rules read. `QueryAnalyzer::analyze` calls them in
// the order they are declared here, with the relation stage between deixis and ordering.
namespace mivora::analysis {

// A task verb as the first or second word, not counting function words before it.
void findTask(AnalysisPass& pass);

// "in downloads", "downloads folder", "downloads" alone unless a source application that is
// not a browser was named.
void markStandardFolders(AnalysisPass& pass);

// "file", "download", "attachments" …: kind words; a download word also names the Downloads
// folder unless a source application that is not a browser was named.
void markGenericFileWords(AnalysisPass& pass);

// The file kind asked for: of two kind words the later wins ("screenshot pdf"), unless a
// separator stands between them ("pdf of screenshots"). Also fills `kindWords`.
void findFileKind(AnalysisPass& pass);

// Without a kind word, the kind of the first file name's extension.
void fileKindFromFileName(AnalysisPass& pass);

// "this pdf", "that file".
void markDeixis(AnalysisPass& pass);

void markOrdering(AnalysisPass& pass);

// The web, perception, clipboard and tab flags.
void setWordFlags(AnalysisPass& pass);

// The first count of 1 to 200 ("3 pdfs"); the number stays a subject word.
void findQuantity(AnalysisPass& pass);

// The search words of what is looked for, and those of them used grammatically.
void collectSubjectWords(AnalysisPass& pass);

}  // namespace mivora::analysis
