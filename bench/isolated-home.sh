# Sourced by the benchmark scripts: moves HOME and the XDG folders into the given work folder,
# so a benchmark never touches the real home.
isolate_home() {
  export HOME=$1/home
  export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config
  export XDG_CACHE_HOME=$HOME/.cache XDG_STATE_HOME=$HOME/.local/state
}
