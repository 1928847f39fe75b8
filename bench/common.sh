# Set-up shared by the benchmark scripts (sourced): BUILD-DIR and DATA-DIR
# from the command line, the repository, the comparison programs of
# ../shared/bench and zuv-export.
#
#   bench_args LAST-USAGE-LINE "$@"
# prints the calling script's usage comment (lines 2 to LAST-USAGE-LINE)
# when an argument is missing, and sets BUILD, DATA, ROOT, SHARED, PY and
# EXPORT.
bench_args() {
  local usage_end="$1"
  shift
  [ $# -ge 2 ] || { sed -n "2,${usage_end}p" "$0" >&2; exit 2; }
  BUILD="$(cd "$1" && pwd)"
  DATA="$(mkdir -p "$2" && cd "$2" && pwd)"
  ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  SHARED="${ZUV_SHARED_BENCH:-$ROOT/../shared/bench}"
  PY=/usr/bin/python3
  EXPORT="$BUILD/bin/zuv-export"
  [ -x "$EXPORT" ] || { echo "$0: $EXPORT is missing; build it first" >&2; exit 2; }
}
