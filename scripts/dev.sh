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
    private_runtime_dir
    if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
      exec build/bin/TalvixRuda
    fi
    # No display: the program on an X server of its own (1280x1024) with the
    # run aid, which records the first window and quits; the log and the
    # record go to build/run/. Exits with the program's exit code.
    out=$top/build/run
    rm -rf "$out"
    mkdir -p "$out"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out/display" 2>"$out/xvfb.log" &
    xpid=$!
    number=""
    for _ in $(seq 100); do
      number=$(head -n 1 "$out/display" 2>/dev/null || true)
      [ -n "$number" ] && break
      sleep 0.1
    done
    if [ -z "$number" ]; then
      kill "$xpid" 2>/dev/null || true
      echo "Xvfb did not start; see $out/xvfb.log" >&2
      exit 1
    fi
    set +e
    DISPLAY=":$number" QT_QPA_PLATFORM=xcb TALVIX_LOG_DIR="$out" TALVIX_QUIT_AFTER_START="$out" \
      build/bin/TalvixRuda >"$out/output.txt" 2>&1
    code=$?
    set -e
    kill "$xpid" 2>/dev/null || true
    wait "$xpid" 2>/dev/null || true
    echo "Start-up and shut-down steps:"
    sed -nE 's/^[0-9-]+ [0-9:.]+ \[[^]]*\] ([A-Z]+) +Talvix\.TalvixApplication - (.*) \(ui\/TalvixApplication.*$/  \1 \2/p' \
      "$out/client.log" 2>/dev/null || true
    if [ -f "$out/started.txt" ]; then
      echo "The window that waited for the operator:"
      sed 's/^/  /' "$out/started.txt"
    else
      echo "No window waited for the operator: the start-up ended early (see $out/client.log)."
    fi
    echo "Exit code: $code"
    echo "Files: $out/started.png $out/started.txt $out/client.log $out/output.txt"
    exit "$code"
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
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_tests build-tsan
    ;;
  *)
    echo "usage: $0 run|test|tsan" >&2
    exit 2
    ;;
esac
