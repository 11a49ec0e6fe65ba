# Sourced first by the benchmark scripts: `check_arguments "<known options>" "$@"` prints the
# script's usage (its header comment from the "usage:" line on) and exits: with 0 on standard
# output for --help or -h, with 2 on standard error for any other argument that starts with
# "-" and is not one of the known options.
script_usage() { sed -n '/^# usage:/,/^[^#]/{/^#/{s/^# \{0,1\}//;p}}' "$0"; }
check_arguments() {
  local known=" $1 " argument
  shift
  for argument in "$@"; do
    case $argument in
      -h | --help) script_usage; exit 0 ;;
      -*) [[ $known == *" $argument "* ]] && continue
          echo "${0##*/}: unknown option $argument" >&2
          script_usage >&2
          exit 2 ;;
    esac
  done
}
