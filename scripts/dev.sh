#!/usr/bin/env bash
# Set-up, build, run and test on Debian 12, as root or with sudo.
#   scripts/dev.sh run    build, lay out the program folder build/bin and start the program
#   scripts/dev.sh test   build and run every test, then the fuzz targets for a bounded number of runs
#   scripts/dev.sh tsan   build with ThreadSanitizer into build-tsan and run the tests
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
jobs=$(nproc)

install_packages() {
  local want missing=()
  want=$(grep -v '^#' scripts/packages.txt | tr -s ' \n' '\n' | sed '/^$/d')
  for p in $want; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    echo "Installing: ${missing[*]}"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

configure_and_build() { # dir, extra cmake args...
  local dir=$1; shift
  export CCACHE_BASEDIR=$top
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
}

private_runtime_dir() {
  if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -w "${XDG_RUNTIME_DIR}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    chmod 700 "$XDG_RUNTIME_DIR"
    export XDG_RUNTIME_DIR
  fi
}

run_tests() { # dir
  private_runtime_dir
  (cd "$1" && QT_QPA_PLATFORM=offscreen ctest --no-tests=error -j "$jobs" --output-on-failure --timeout 600)
}

run_fuzzers() {
  export CCACHE_BASEDIR=$top
  cmake -S . -B build-fuzz -G Ninja -DFUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build-fuzz -j "$jobs" --target fuzzers
  local n=0
  for f in build-fuzz/fuzz/*; do
    [ -f "$f" ] && [ -x "$f" ] || continue
    local name corpus
    name=$(basename "$f")
    corpus=$(find fuzz -type d -path "*/corpus/$name" | head -n 1)
    echo "== fuzz $name"
    # New inputs go to a scratch folder (the first one named); the seeds stay as shipped.
    local scratch
    scratch=$(mktemp -d)
    "$f" -runs="${FUZZ_RUNS:-20000}" -max_len=4096 -timeout=10 "$scratch" ${corpus:+"$corpus"} 2>&1 | tail -n 3
    rm -rf "$scratch"
    n=$((n + 1))
  done
  echo "fuzz targets run: $n"
}

case "${1:-}" in
  run)
    install_packages
    configure_and_build build
    if [ -x build/bin/TalvixRuda ]; then
      private_runtime_dir
      if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        exec xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/TalvixRuda
      fi
      exec build/bin/TalvixRuda
    fi
    echo "The program folder is laid out in build/bin; the program TalvixRuda itself is not there yet."
    ;;
  test)
    install_packages
    configure_and_build build
    run_tests build
    run_fuzzers
    ;;
  tsan)
    install_packages
    configure_and_build build-tsan -DTALVIX_SANITIZE=thread -DTALVIX_BENCH=OFF
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$top/scripts/tsan.supp" run_tests build-tsan
    ;;
  *)
    echo "usage: $0 run|test|tsan" >&2
    exit 2
    ;;
esac
