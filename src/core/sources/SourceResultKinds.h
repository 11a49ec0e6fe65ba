#pragma once

namespace mivora {

// Describes every kind of result in `ResultKinds`, each as the source that brings it writes
// it, before anything groups, previews, paints or opens a result. The program's composition
// root does this when it registers the sources; a program that does not register them (a test
// program, the probe, a benchmark) calls this at start. Later calls do nothing.
void registerResultKinds();

}  // namespace mivora
