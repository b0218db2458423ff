# Shared settings for the build scripts: ccache keyed on paths relative to the
# checkout, so a fresh clone elsewhere reuses what an earlier build compiled.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="file_macro,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
JOBS="$(nproc)"
