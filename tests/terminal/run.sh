#!/usr/bin/env bash
# Console programs in a real terminal: each case bundles a program from this
# directory, runs it in a tmux pane of 80 x 25 cells, types keys with
# send-keys and compares what capture-pane shows (with colours where they
# matter) with the .expected files. The terminal's modes are checked with
# stty after the program ends, whichever way it ends.
#
# Usage: run.sh BAS [CASE...]   (exit 77 = skipped: no tmux)
set -u
BAS=${1:?usage: run.sh BAS [CASE...]}
shift
HERE=$(cd "$(dirname "$0")" && pwd)
command -v tmux >/dev/null || { echo "tmux not found: skipped"; exit 77; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/basrt-term.XXXXXX")
SOCK="basrt-term-$$"
T="tmux -L $SOCK -f /dev/null"
cleanup() {
  $T kill-server >/dev/null 2>&1
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$SOCK"
  [ -n "${BASRT_TERM_KEEP:-}" ] || rm -rf "$WORK"
}
trap cleanup EXIT
export LANG=C.UTF-8
unset LC_ALL LC_CTYPE
WAIT=${BASRT_TERM_WAIT:-15}  # seconds; sanitizer builds start slowly
failures=0

fail() { echo "FAIL $CASE: $*"; failures=$((failures + 1)); }

# Starts a shell command in a fresh session. A trap keeps the shell alive
# through Ctrl+C, so the commands after the program still run.
start() {
  $T kill-session -t t >/dev/null 2>&1
  $T -u new-session -d -s t -x 80 -y "${2:-25}" -c "$WORK" "sh -c 'trap : INT; $1; sleep 60'"
}
capture() { $T capture-pane -p -t t "$@"; }
# Waits until the pane shows TEXT (a grep pattern).
wait_for() {
  local end=$((SECONDS + WAIT))
  while ! capture | grep -q -- "$1"; do
    [ $SECONDS -ge $end ] && { fail "timed out waiting for '$1'"; capture | sed 's/^/  | /'; return 1; }
    sleep 0.1
  done
}
# Waits for a file written by the shell after the program.
wait_file() {
  local end=$((SECONDS + WAIT))
  while [ ! -s "$WORK/$1" ]; do
    [ $SECONDS -ge $end ] && { fail "timed out waiting for $1"; return 1; }
    sleep 0.1
  done
  sleep 0.1
}
keys() { for k in "$@"; do $T send-keys -t t "$k"; sleep 0.05; done; }
# Compares the pane (capture options after the name) with an expected file,
# trailing empty rows left out.
compare() {
  local name=$1
  local expected="$HERE/$name"
  local actual="$WORK/$name.actual"
  shift
  capture "$@" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' > "$actual"
  if ! diff -u "$expected" "$actual" > "$WORK/diff"; then
    fail "screen differs from $name"
    sed 's/^/  /' "$WORK/diff" | cat -v
  fi
}
# The terminal is in its normal mode: echo and line editing on.
check_modes() {
  wait_file "$1" || return
  grep -q -- '-icanon' "$WORK/$1" && fail "line editing left off"
  grep -q -- '-echo ' "$WORK/$1" && fail "echo left off"
  return 0
}
bundle() { "$BAS" bundle "$HERE/$1.basm" -o "$WORK/$1" >/dev/null || fail "cannot bundle $1"; }

for p in keys lines screen scroll errkey box; do bundle $p; done
"$BAS" bundle "$HERE/../../examples/console_menu.basm" -o "$WORK/menu" >/dev/null || fail "cannot bundle the example"

case_keys() {
  # Plain text, Enter, arrows, editing keys, function keys, Ctrl and Alt.
  start "./keys; stty -a > stty.txt"
  wait_for ready || return
  keys a Left Up F1 C-a M-x C-Right Home DC NPage Enter S-F5 BSpace Tab
  keys Escape; sleep 0.2
  keys H i q
  wait_for bye || return
  compare keys.expected
  check_modes stty.txt
}

case_lines() {
  # LINEINPUT edits and echoes as the terminal does; keys between lines are
  # not echoed.
  start "./lines; stty -a > stty.txt"
  wait_for 'Name?' || return
  keys Bx BSpace ob Enter
  wait_for 'press a key' || return
  keys z
  wait_for 'Again?' || return
  keys Al Enter
  check_modes stty.txt
  compare lines.expected
}

case_screen() {
  # CLS, colours, LOCATE, pokes, code page 437 glyphs, title, hidden
  # cursor; a page saved, the screen cleared, the page brought back; END.
  start "./screen; stty -a > stty.txt"
  wait_for 'stage 1' || return
  compare screen1.expected -e
  [ "$($T display -p -t t '#{pane_title}')" = "basrt screen" ] || fail "title not set"
  [ "$($T display -p -t t '#{cursor_flag}')" = 0 ] || fail "cursor not hidden"
  keys x
  wait_for cleared || return
  [ "$(capture | grep -c .)" = 1 ] || fail "screen not cleared"
  keys x
  wait_for 'stage 3' || return
  compare screen3.expected -e
  keys x
  check_modes stty.txt
  [ "$($T display -p -t t '#{cursor_flag}')" = 1 ] || fail "cursor left hidden"
  # the prompt goes on the row below the lowest row drawn ("xyz" on the
  # last row: the terminal scrolls one row)
  [ "$($T display -p -t t '#{cursor_x},#{cursor_y}')" = 0,24 ] || fail "cursor not left below"
}

case_scroll() {
  # Scrolling in the full-screen drawing keeps colours and rows in step,
  # on a terminal of the grid's height and on a taller one (where only the
  # grid's rows scroll).
  start "./scroll"
  wait_for end || return
  compare scroll.expected -e
  keys x
  start "./scroll; echo after" 30
  wait_for end || return
  compare scroll.expected -e
  keys x
  wait_for after || return
  [ "$($T display -p -t t '#{cursor_y}')" = 26 ] || fail "cursor not below the program's last line"
}

case_signals() {
  # SIGTERM and Ctrl+C while the program reads keys; an error likewise.
  start "./keys; stty -a > term.txt"
  wait_for ready || return
  local pane child
  pane=$($T display -p -t t '#{pane_pid}')
  child=$(pgrep -P "$pane" | head -1)
  [ -n "$child" ] && kill -TERM "$child"
  check_modes term.txt
  start "./keys; stty -a > int.txt"
  wait_for ready || return
  keys C-c
  check_modes int.txt
  start "./errkey 2> err.txt; stty -a > errkey.txt"
  wait_for ready || return
  keys x
  check_modes errkey.txt
  grep -q 'Division by zero' "$WORK/err.txt" || fail "error message missing"
}

case_menu() {
  # The example: the selected item in black on grey moves with the arrows;
  # a chosen screen goes and the menu, kept on a page, comes back.
  start "./menu; stty -a > stty.txt"
  wait_for 'Count to ten' || return
  capture -e | grep -q $'\e\\[30m\e\\[47m  Say hello' || fail "first item not selected"
  keys Down
  sleep 0.3
  capture -e | grep -q $'\e\\[30m\e\\[47m  Show the colours' || fail "selection did not move"
  keys Enter
  wait_for 'colour 15' || return
  keys x
  wait_for 'Count to ten' || return
  keys q
  wait_for 'Bye.' || return
  check_modes stty.txt
}

case_box() {
  # Every way out leaves what follows on the row below the box: a normal
  # end, END, an error (its message first) and Ctrl+C.
  local key row
  for key in x q e C-c; do
    start "./box; echo after"
    wait_for ready || return
    keys "$key"
    wait_for after || return
    [ "$(capture | sed -n 5p)" = "    +------+" ] || fail "$key: the box's bottom edge was overwritten"
    row=6
    if [ "$key" = e ]; then
      [ "$(capture | sed -n 6p)" = "Division by zero" ] || fail "e: the error message is not below the box"
      row=7
    fi
    [ "$(capture | sed -n ${row}p)" = after ] || { fail "$key: what follows is not on row $row"; capture | sed 's/^/  | /'; }
  done
}

cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=(keys lines screen scroll signals menu box)
for CASE in "${cases[@]}"; do
  before=$failures
  "case_$CASE"
  [ $failures -eq $before ] && echo "ok   $CASE"
done
[ $failures -eq 0 ]
