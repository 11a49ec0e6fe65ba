#!/usr/bin/env bash
# Makes what the launcher's Local AI needs under Xvfb, once for many runs:
#   prepare-local-ai.sh <folder> <mivora-probe> <source root>
#     <folder>/model          the fixture model (tools/make-viza-fixture-model)
#     <folder>/manifest.json  its manifest of file:// addresses
#     <folder>/data/Mivora    Local AI installed from that manifest by `mivora-probe viza
#                             install` into a home of its own (a venv of /usr/bin/python3 and
#                             the model); a test copies it into its own data folder.
# The folder is kept while its stamp matches the interpreter, numpy, the requirements list, the
# fixture tools and the local-AI sources that lay the install out; otherwise it is made anew.
# Without Python's numpy or venv it holds the stamp alone (Local AI cannot run here).
# Users of the folder hold <folder>.lock shared while they read it; this script holds it
# exclusively while it writes. Exits non-zero when the install fails.
set -euo pipefail

folder=$(realpath -m "$1") probe=$(realpath "$2") source=$(realpath "$3")
model_id=orvanta/viza-embed-compact-6x384

stamp_of_inputs() {
  {
    # Where numpy and venv are and when they were installed, without importing numpy.
    /usr/bin/python3 -c '
import importlib.util, os, sys
print(sys.version)
for name in ("numpy", "venv"):
    spec = importlib.util.find_spec(name)
    print(name, spec and spec.origin, spec and os.stat(spec.origin).st_mtime)'
    cat "$source/resources/Mivora_Mivora.bundle/requirements-viza.txt" \
        "$source/tools/make-viza-fixture-model" "$source/tools/make-model-manifest" "$0"
    find "$source/src/core/localai" -type f \( -name '*.cpp' -o -name '*.h' \) | sort |
      xargs -r cat
  } | sha256sum | cut -d' ' -f1
}

mkdir -p "$(dirname "$folder")"
exec 9>"$folder.lock"
flock 9
stamp=$(stamp_of_inputs)
[ "$(cat "$folder/stamp" 2>/dev/null)" != "$stamp" ] || exit 0

# The stamp is written last: a run cut short leaves a folder that is made anew.
rm -rf "$folder"
mkdir -p "$folder"
if /usr/bin/python3 -c 'import numpy, venv' 2>/dev/null; then
  "$source/tools/make-viza-fixture-model" "$folder/model" >/dev/null
  "$source/tools/make-model-manifest" "$model_id" "file://$folder/model/" "$folder/model" \
    >"$folder/manifest.json"
  home=$folder/home
  mkdir -p "$home"
  if ! HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$folder/data \
       XDG_CACHE_HOME=$home/.cache XDG_STATE_HOME=$home/.local/state \
       "$probe" viza install --manifest "$folder/manifest.json" >"$folder/install.log" 2>&1; then
    echo "FAILED: the install failed"
    tail -20 "$folder/install.log"
    exit 1
  fi
  rm -rf "$home"
fi
echo "$stamp" >"$folder/stamp"
