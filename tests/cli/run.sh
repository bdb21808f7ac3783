#!/usr/bin/env bash
# The command line of bas and of a bare engine: each case runs a command and
# checks its exit code and a text on standard output or standard error.
#
# Usage: run.sh BAS
set -u
BAS=$(realpath "${1:?usage: run.sh BAS}")
BIN=$(dirname "$BAS")
EXAMPLES=$(cd "$(dirname "$0")/../../examples" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/basrt-cli.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
failures=0

# check CODE STREAM TEXT -- COMMAND...: STREAM is out or err.
check() {
  local code=$1 stream=$2 text=$3
  shift 4
  "$@" > out.txt 2> err.txt
  local rc=$?
  local got
  got=$(cat "$stream.txt")
  if [ $rc -ne "$code" ] || [[ "$got" != *"$text"* ]]; then
    echo "FAIL: $*"
    echo "  expected exit $code and $stream containing: $text"
    echo "  got exit $rc; stdout: $(cat out.txt | head -5)"
    echo "  stderr: $(cat err.txt | head -5)"
    failures=$((failures + 1))
  fi
}

printf '.main\n  PRINT {"hi"} 1\n' > hello.basm
printf '; nothing\n' > empty.basm
printf '.main\n  PRINT {"hi"\n' > broken.basm
"$BAS" asm hello.basm -o hello.img
head -c 3 hello.img > short.img                      # cut inside the data block's length
printf '\x0a\xff\x00\x00\x00\x0b' > longproc.img      # a procedure block longer than the image
"$BAS" bundle hello.basm -o hello.exe
head -c -2 hello.exe > cut.exe                        # trailer damaged
mkdir adir

check 0 out "usage:"                                  -- "$BAS" --help
check 0 out "usage:"                                  -- "$BAS" help
check 0 out "bas run [--windowed]"                    -- "$BAS" help run
check 2 err "no command 'frob'"                       -- "$BAS" help frob
check 0 out "bas "                                    -- "$BAS" --version
check 2 err "usage:"                                  -- "$BAS"
check 2 err "unknown command 'frob'"                  -- "$BAS" frob
check 2 err "missing -o IMG"                          -- "$BAS" asm hello.basm
check 2 err "-o needs a file name"                    -- "$BAS" asm hello.basm -o
check 2 err "unknown option --frob"                   -- "$BAS" asm --frob hello.basm -o x
check 2 err "missing -o EXE"                          -- "$BAS" bundle hello.basm
check 2 err "no program given"                        -- "$BAS" run
check 2 err "unknown option --frob"                   -- "$BAS" run --frob hello.basm
check 1 err "adir is a directory"                     -- "$BAS" asm adir -o x
check 1 err "adir is a directory"                     -- "$BAS" run adir
check 1 err "cannot read none.basm: No such file"     -- "$BAS" run none.basm
check 1 err "broken.basm:3:"                          -- "$BAS" run broken.basm
check 1 err "empty program image"                     -- "$BAS" bundle empty.basm -o e.exe
check 1 err "short.img: the program image is damaged" -- "$BAS" run short.img
check 1 err "longproc.img: the program image is damaged" -- "$BAS" run longproc.img
check 1 err "cut.exe: no program image at the end"     -- "$BAS" run cut.exe
check 0 out "hi"                                      -- "$BAS" run hello.basm
check 0 out "hi"                                      -- "$BAS" run hello.img
check 0 out "hi"                                      -- ./hello.exe
check 2 err "no program is bundled"                   -- "$BIN/basrt"
check 2 err "bas bundle"                              -- "$BIN/basrtw"
# Errors at their source line; checked and traced runs.
cat > fail.basm <<'SRC'
.proc f
  PRINT {"in f"} 1
  PRINT {1 0 mod} 1
  ENDPROC
.endproc
.main
  CALL 0 @f 33
SRC
cat > bounds.basm <<'SRC'
.main
  DIM 0 3 {10} 0 11 int:0
  DIM 0 3 {10} 0 11 int:1
  FOR 1 int:9 {0} {11} {1} >done
body:
  LETELEM int:0 [{var int:9}] {var int:9}
  NEXT >body
done:
  PRINT {elem int:1 [{0}]} 1
SRC
printf '.main
  LETELEM int:4 [{1}] {1}
' > undeclared.basm
printf '.main
  DIM 0 3 {3} 0 1 {3} 0 11 int:0
  PRINT {elem int:0 [{1}]} 1
' > subcount.basm
printf '.main
  DIM 0 1 str:3
  LET str:1 {"y"}
' > string.basm
printf '.main
  RUNWAIT {"env"}
' > env.basm
check 1 err "fail.basm:3: Division by zero"           -- "$BAS" run fail.basm
check 0 out "11"                                      -- "$BAS" run bounds.basm
check 1 err "bounds.basm:6: Subscript out of range: 11 outside 0 to 10 (subscript 1 of array int:0)" \
                                                      -- "$BAS" run --check bounds.basm
check 1 err "undeclared.basm:2: Array int:4 was never dimensioned" -- "$BAS" run --check undeclared.basm
check 1 err "subcount.basm:3: Array int:0 has 2 dimension(s), 1 subscript(s) given" \
                                                      -- "$BAS" run --check subcount.basm
check 1 err "string.basm:3: String variable str:1 was never dimensioned" -- "$BAS" run --check string.basm
check 0 err "bounds.basm:2: DIM 0 3 {10} 0 11 int:0"  -- "$BAS" run --trace bounds.basm
check 0 err "bounds.basm:6: LETELEM int:0 [{var int:9}] {var int:9}
bounds.basm:7: NEXT >body
(trace limit reached)"                                -- "$BAS" run --trace=5 bounds.basm
[ "$(grep -c . err.txt)" = 6 ] || { echo "FAIL: --trace=5 printed $(grep -c . err.txt) lines"; failures=$((failures + 1)); }
check 0 out "PATH="                                   -- "$BAS" run --check env.basm
grep -q BASRT_DEBUG out.txt && { echo "FAIL: a program started by RUN inherits the debugging variable"; failures=$((failures + 1)); }

# The example written from the reference alone: command line, loop,
# function, formatted table.
check 0 out "   3        9         27"                 -- "$BAS" run "$EXAMPLES/table.basm" 3
check 0 out "   5       25        125"                 -- "$BAS" run "$EXAMPLES/table.basm"

[ -e e.exe ] && { echo "FAIL: an empty bundle was written"; failures=$((failures + 1)); }

[ $failures -eq 0 ] && echo "ok   cli"
[ $failures -eq 0 ]
