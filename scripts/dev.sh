#!/usr/bin/env bash
# Set-up, build, run and test on Debian 12, as root or with sudo.
#   scripts/dev.sh run    build, lay out the program folder build/bin and start the program
#                         (headless: a copy of it in build/run/bin, given a client password)
#   scripts/dev.sh test   build and run every test, then the fuzz targets for a bounded number of runs
#                         (FUZZ_RUNS; or FUZZ_SECONDS each, with inputs up to FUZZ_MAX_LEN bytes)
#   scripts/dev.sh tsan   build with ThreadSanitizer into build-tsan and run the tests
#   scripts/dev.sh asan   build with AddressSanitizer and UBSan into build-asan and run the tests
#   scripts/dev.sh screenshots
#                         build, then drive a fresh program folder through every window on an X
#                         server of its own (1280x1024), with a home of its own, and leave a picture
#                         of each in build/screenshots; then the same on screens of 800x600 and
#                         1024x768 and in a 1002x600 window that a screen change left on 1280x1024,
#                         each window checked to lie on the screen (build/screenshots/<size>)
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
  # Ninja learns of a header that AUTOUIC made again from a changed .ui only
  # after the pass that made it: a second pass builds what includes it (a
  # no-op pass costs about a second).
  cmake --build "$dir" -j "$jobs"
}

# Folders and files this run made for itself; removed however the run ends,
# after the fuzz targets still running (by their process ids) are ended.
scratch_paths=()
fuzz_pids=()
cleanup() {
  if [ ${#fuzz_pids[@]} -gt 0 ]; then
    kill "${fuzz_pids[@]}" 2>/dev/null || true
    wait "${fuzz_pids[@]}" 2>/dev/null || true
  fi
  if [ ${#scratch_paths[@]} -gt 0 ]; then
    rm -rf "${scratch_paths[@]}"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

private_runtime_dir() {
  if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -w "${XDG_RUNTIME_DIR}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    chmod 700 "$XDG_RUNTIME_DIR"
    scratch_paths+=("$XDG_RUNTIME_DIR")
    export XDG_RUNTIME_DIR
  fi
}

run_tests() { # dir [tests at a time, one for each core by default]
  private_runtime_dir
  (cd "$1" && QT_QPA_PLATFORM=offscreen ctest --no-tests=error -j "${2:-$jobs}" --output-on-failure --timeout 600)
}

# Runs every fuzz target for a bounded number of runs (FUZZ_RUNS, 20000), or
# for FUZZ_SECONDS seconds each when that is set, with inputs of up to
# FUZZ_MAX_LEN bytes (4096), as many at a time as there are cores (each runs
# on one). A target fails when it exits non-zero or prints a sanitizer
# report; its whole log is shown then, and the input that failed is kept in
# build-fuzz/artifacts/<target>/. The logs are told in the targets' order.
run_fuzzers() {
  echo "== Second build: the fuzz targets with clang in build-fuzz/"
  export CCACHE_BASEDIR=$top
  cmake -S . -B build-fuzz -G Ninja -DFUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build-fuzz -j "$jobs" --target fuzzers
  local names=() logs=() scratches=() pids=() f
  local -A status_of=()
  for f in build-fuzz/fuzz/*; do
    [ -f "$f" ] && [ -x "$f" ] || continue
    local name corpus artifacts log scratch
    name=$(basename "$f")
    corpus=$(find fuzz -type d -path "*/corpus/$name" | head -n 1)
    artifacts=$top/build-fuzz/artifacts/$name
    rm -rf "$artifacts"
    mkdir -p "$artifacts"
    # New inputs go to a scratch folder (the first one named); the seeds stay as shipped.
    scratch=$(mktemp -d)
    log=$scratch.log
    scratch_paths+=("$scratch" "$log")
    local bound=-runs="${FUZZ_RUNS:-20000}"
    [ -z "${FUZZ_SECONDS:-}" ] || bound=-max_total_time="$FUZZ_SECONDS"
    [ ${#fuzz_pids[@]} -lt "$jobs" ] || reap_fuzzer
    "$f" "$bound" -max_len="${FUZZ_MAX_LEN:-4096}" -timeout=10 -artifact_prefix="$artifacts/" \
      "$scratch" ${corpus:+"$corpus"} >"$log" 2>&1 &
    fuzz_pids+=($!)
    names+=("$name") logs+=("$log") scratches+=("$scratch") pids+=($!)
  done
  while [ ${#fuzz_pids[@]} -gt 0 ]; do
    reap_fuzzer
  done
  local i rc failed=()
  for i in "${!names[@]}"; do
    name=${names[$i]} log=${logs[$i]} rc=${status_of[${pids[$i]}]}
    echo "== fuzz $name"
    if [ "$rc" -ne 0 ] || grep -Eq 'runtime error:|^SUMMARY: [A-Za-z]+Sanitizer|ERROR: [A-Za-z]+Sanitizer' "$log"; then
      cat "$log"
      echo "!! fuzz $name failed (exit status $rc); failing inputs in $top/build-fuzz/artifacts/$name"
      failed+=("$name")
    else
      tail -n 3 "$log"
    fi
    rm -rf "${scratches[$i]}" "$log"
  done
  echo "fuzz targets run: ${#names[@]}"
  if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz targets failed: ${failed[*]}" >&2
    return 1
  fi
}

# Waits for one of the running fuzz targets to end and keeps its exit status
# in run_fuzzers' status_of.
reap_fuzzer() {
  local pid rc=0 kept=() p
  wait -n -p pid "${fuzz_pids[@]}" || rc=$?
  status_of[$pid]=$rc
  for p in "${fuzz_pids[@]}"; do
    [ "$p" = "$pid" ] || kept+=("$p")
  done
  fuzz_pids=(${kept[@]+"${kept[@]}"})
}

# A fresh copy of the program folder in <out>/bin, as shipped, given the
# client password in $password (a random one, never printed or written to a
# file) with automatic login on; with "unset" as second argument the copy
# keeps no password (a first start), and $password is only chosen.
fresh_program_copy() { # out [unset]
  local out=$1 keep=${2:-}
  rm -rf "$out"
  mkdir -p "$out"
  cp -a build/bin "$out/bin"
  # As shipped: what earlier runs of build/bin left goes.
  rm -rf "$out/bin/log" "$out/bin/WidgetLayout" "$out/bin/Device" "$out/bin/DevicePlugin.key" \
    "$out/bin/IdentifyInfo.dat" "$out/bin/Setup.xml" "$out/bin/Setup.xml.bad" "$out/bin/ClientRestore.xml"
  mkdir -p "$out/bin/log" "$out/bin/WidgetLayout"
  for db in Entity Local System; do
    build/tools/talvix_mkdb "$out/bin/schema/$db.sql" "$out/bin/$db"
  done
  # Four kinds of characters and 12 random ones: 16 in all, what the login
  # window takes.
  password="Aa1#$(head -c 9 /dev/urandom | base64 | tr '+/' '-_')"
  [ "$keep" = unset ] && return
  printf '%s\n' "$password" | build/tools/talvix_setpassword "$out/bin" >/dev/null
  # The shipped upgrade-server port may be held by another instance on this
  # machine (the program would then ask for another one): the copy gets a free
  # one in its settings, which the program writes to its "ServerConfg.xml".
  local port changed
  port=$(free_port)
  changed=$(sqlite3 "$out/bin/System" "UPDATE System SET UpgradeServerPort = $port; SELECT changes();")
  if [ "$changed" != 1 ]; then
    echo "Could not give the copy in $out/bin a free upgrade-server port" >&2
    exit 1
  fi
}

# A TCP port nothing on this machine listens on (the run's own listener takes
# it only later, so another program could still take it first: rare).
free_port() {
  local used port
  used=$(ss -Hltn | awk '{ sub(/.*:/, "", $4); print $4 }')
  for _ in $(seq 100); do
    port=$((20000 + RANDOM % 40000))
    grep -qx "$port" <<<"$used" || { echo "$port"; return; }
  done
  echo "No free TCP port found" >&2
  exit 1
}

# An X server of its own (1280x1024) for <out>; sets xpid and display.
start_xvfb() { # out [screen size, 1280x1024 by default]
  local out=$1 size=${2:-1280x1024} number=""
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$out/display" 2>"$out/xvfb.log" &
  xpid=$!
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
  display=":$number"
}

stop_xvfb() {
  kill "$xpid" 2>/dev/null || true
  wait "$xpid" 2>/dev/null || true
}

case "${1:-}" in
  run)
    install_packages
    configure_and_build build
    # Not exec: the private runtime folder is removed when the program ends.
    private_runtime_dir
    if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
      build/bin/TalvixRuda
      exit
    fi
    # No display: a fresh copy of the program folder in build/run/bin, given a
    # random client password with automatic login on (never printed or kept),
    # run on an X server of its own (1280x1024) with the run aid, which records
    # the first window and quits; the log and the record go to build/run/.
    # Exits with the program's exit code.
    out=$top/build/run
    fresh_program_copy "$out"
    start_xvfb "$out"
    set +e
    DISPLAY="$display" QT_QPA_PLATFORM=xcb TALVIX_LOG_DIR="$out" TALVIX_QUIT_AFTER_START="$out" \
      "$out/bin/TalvixRuda" >"$out/output.txt" 2>&1
    code=$?
    set -e
    stop_xvfb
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
    # The plain suite waits more than it computes: each start of the program
    # waits 0.9 s in its start-up steps (the sweeps start it a thousand
    # times), the tours wait for windows. With two tests for each core the
    # cores stay busy and the suite takes about half as long; the sanitizer
    # suites, whose starts compute far longer, run one for each core.
    run_tests build $((2 * jobs))
    run_fuzzers
    ;;
  tsan)
    install_packages
    configure_and_build build-tsan -DTALVIX_SANITIZE=thread -DTALVIX_BENCH=OFF
    # Qt, Mesa and FFmpeg are not instrumented: their own threads hand data
    # over in ways TSan cannot see (Qt's D-Bus thread under X11, its image
    # conversion pool), so only races in our instrumented code count.
    # The longest history keeps the stack of a task's construction on the
    # calling thread, which the QtConcurrent suppressions need to match.
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 history_size=7 ignore_noninstrumented_modules=1 suppressions=$top/scripts/tsan.supp" \
      run_tests build-tsan
    ;;
  asan)
    # The test programs carry their sanitizer options (tests/SanitizerOptions.cpp).
    install_packages
    configure_and_build build-asan "-DTALVIX_SANITIZE=address;undefined" -DTALVIX_BENCH=OFF
    run_tests build-asan
    ;;
  screenshots)
    # The picture tour of the tests' driver on a fresh copy of the program
    # folder without a client password: a first start through every window
    # (the login window creates the password; devices are added through the
    # wizard from the shipped simulated network), then a later start through
    # the login window and the upgrade server's port dialog (the driver holds
    # the port). Each window is grabbed from the whole screen.
    install_packages
    configure_and_build build
    private_runtime_dir
    out=$top/build/screenshots-run
    shots=$top/build/screenshots
    rm -rf "$shots"
    fresh_program_copy "$out" unset
    # A home of the run's own: the save folders (the tour's snapshot and
    # clip) and what Qt and the desktop libraries keep there.
    home=$out/home
    mkdir -p "$home"
    start_xvfb "$out"
    code=0
    for mode in tour login; do
      set +e
      HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share" \
        DISPLAY="$display" QT_QPA_PLATFORM=xcb TALVIX_LOG_DIR="$out" QT_PLUGIN_PATH="$out/bin/plugins" \
        TALVIX_AUDIO_OUTPUT=null build/tests/talvix_mainwindow_driver "$out/bin" "$mode" "$shots" \
        < <(printf '%s\n' "$password") >"$out/output-$mode.txt" 2>&1
      code=$?
      set -e
      if [ "$code" -ne 0 ]; then
        cat "$out/output-$mode.txt"
        echo "The driver's $mode run failed (exit status $code); log: $out/client.log" >&2
        break
      fi
    done
    stop_xvfb
    [ "$code" -eq 0 ] || exit "$code"
    # The small-screen runs: the tour again from a fresh copy on a screen of
    # 800x600 (the start's question about it answered yes) and of 1024x768,
    # every window pictured checked to lie with its close button on the
    # screen; the first start quits on the system options and the later one
    # comes back on them. Their pictures go to build/screenshots/<size>/.
    # Then the same from a fresh copy on 1280x1024 in the window a change of
    # the screen to 800x600 and back leaves smaller (1002x600), pictured in
    # build/screenshots/1002x600/.
    for size in 800x600 1024x768 1002x600; do
      run=$out/$size
      fresh_program_copy "$run" unset
      mkdir -p "$run/home"
      first=small screen=$size
      [ "$size" != 1002x600 ] || first=changed screen=1280x1024
      start_xvfb "$run" "$screen"
      for mode in "$first" login; do
        set +e
        HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" XDG_CACHE_HOME="$run/home/.cache" \
          XDG_DATA_HOME="$run/home/.local/share" DISPLAY="$display" QT_QPA_PLATFORM=xcb TALVIX_LOG_DIR="$run" \
          QT_PLUGIN_PATH="$run/bin/plugins" TALVIX_AUDIO_OUTPUT=null \
          build/tests/talvix_mainwindow_driver "$run/bin" "$mode" "$shots/$size" \
          < <(printf '%s\n' "$password") >"$run/output-$mode.txt" 2>&1
        code=$?
        set -e
        if [ "$code" -ne 0 ]; then
          stop_xvfb
          cat "$run/output-$mode.txt"
          echo "The driver's $mode run at $size failed (exit status $code); log: $run/client.log" >&2
          exit "$code"
        fi
      done
      stop_xvfb
    done
    echo "Screenshots in $shots:"
    ls "$shots"
    ;;
  *)
    echo "usage: $0 run|test|tsan|asan|screenshots" >&2
    exit 2
    ;;
esac
