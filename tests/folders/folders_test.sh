#!/bin/bash
# Tests of sys2txt-folders, one group of cases a run:
#   folders_test.sh GROUP TOOL PROGRAM SAMPLES EXPECTED WORK
# GROUP: one of the groups at the end. TOOL is the built sys2txt-folders,
# PROGRAM the built sys2txt, SAMPLES the sample data set, EXPECTED its
# listings, WORK a scratch folder.
set -uo pipefail
group=$1 tool=$2 program=$3 samples=$4 expected=$5 work=$6

failures=0
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  ((++failures))
}

# The program every case runs, unless it names another.
export SYS2TXT=$program

rm -rf -- "$work"
mkdir -p -- "$work"
cd -- "$work" || exit 1

# run DIR ARGS...: runs the tool from DIR; sets out, err and status. out and
# err keep their last newline.
run() {
  local dir=$1
  shift
  (cd -- "$dir" && "$tool" "$@") >"$work/out" 2>"$work/err"
  status=$?
  out=$(cat "$work/out"; echo .) && out=${out%.}
  err=$(cat "$work/err"; echo .) && err=${err%.}
}

# expect_run WHAT STATUS STDOUT STDERR_PATTERN: checks the last run.
expect_run() {
  local what=$1 want_status=$2 want_out=$3 err_pattern=$4
  ((status == want_status)) || fail "$what: status $status, not $want_status; stderr: $err"
  [[ $out == "$want_out" ]] || fail "$what: standard output [$out], not [$want_out]"
  [[ $err =~ $err_pattern ]] || fail "$what: standard error [$err] does not match [$err_pattern]"
}

# expect_failed WHAT COUNT LINES: the last run found failed folders (status 1,
# nothing on standard error), ended with the count line COUNT, and printed the
# folder lines LINES, in any order. Sets lines to the lines it printed, sorted.
expect_failed() {
  local what=$1 want_count=$2 want_lines=$3 count
  ((status == 1)) || fail "$what: status $status, not 1"
  [[ -z $err ]] || fail "$what: standard error [$err]"
  count=$(tail -n 1 <<<"${out%$'\n'}")
  lines=$(head -n -1 <<<"${out%$'\n'}" | LC_ALL=C sort)
  [[ $count == "$want_count" ]] || fail "$what: count line [$count], not [$want_count]"
  [[ $lines == "$want_lines" ]] || fail "$what: lines differ:$(diff <(echo "$want_lines") <(echo "$lines"))"
}

# sample_folder DIR: a copy of the sample data set in DIR.
sample_folder() {
  mkdir -p -- "$1" && cp -- "$samples"/{hall,grp,room,log}.sys "$1"/
}


# same_tree WHAT DIR REFERENCE: DIR holds the same entries as REFERENCE, of the
# same types and link targets, and the same bytes in each file. Special files
# (FIFOs) are compared by type alone, never read.
same_tree() {
  local what=$1 dir=$2 reference=$3 f
  local listing
  listing() { (cd -- "$1" && find . -printf '%p|%y|%l\n' | LC_ALL=C sort); }
  if [[ $(listing "$dir") != "$(listing "$reference")" ]]; then
    fail "$what: the entries differ from the reference:$(diff <(listing "$reference") <(listing "$dir"))"
    return
  fi
  while IFS= read -r -d '' f; do
    cmp -s -- "$dir/$f" "$reference/$f" || fail "$what: $f differs from the reference"
  done < <(cd -- "$dir" && find . -type f -print0)
}

# by_hand DIR FOLDERS...: runs sys2txt by hand in each of FOLDERS under DIR.
by_hand() {
  local dir=$1 f
  shift
  for f in "$@"; do
    (cd -- "$dir/$f" && "$program" 2>/dev/null)
  done
}

# gone WHAT PID: process PID has ended (a zombie not yet reaped by init has).
gone() {
  local state
  state=$(awk '{print $3}' "/proc/$2/stat" 2>/dev/null) || return 0
  [[ $state == Z ]] || fail "$1: process $2 is still running (state $state)"
}

# A stand-in that runs sys2txt, then, in a folder named slow, says its
# process id (in SLOW_PIDS, and on the FIFO SYNC when there is one) and
# becomes a long sleep: a run still going when the test acts.
slow_program() {
  cat >"$work/slow-sys2txt" <<SCRIPT
#!/bin/bash
"$program"
if [[ \$PWD == */slow ]]; then
  echo \$\$ >>"$work/slow-pids"
  [[ -n \${SYNC-} ]] && echo \$\$ >"\$SYNC"
  exec sleep 300
fi
SCRIPT
  chmod +x "$work/slow-sys2txt"
}

# ---------------------------------------------------------------------------
# tree: 36 data folders at depths 1 to 5, some nested in others, some named
# with blanks, quotes, a backslash, a tab, a newline or ": ", eleven broken;
# run with the default job count, one job and four jobs. Each run must print
# exactly the lines of the broken folders and the count, and leave every
# folder as sys2txt run there by hand leaves it.
tree_case() {
  # shellcheck disable=SC2016 # names with $ in them, not expansions
  local complete=(
    a b b/c b/c/d/e/f 'with blank' 'with blank/two  blanks/x' "it's" 'say "hi"'
    $'new\nline' $'tab\there' 'colon: here' "\$'looks quoted" 'back\slash'
    'deep/1/2/3/4' 'deep/1/2' 'deep/other/3' 'trailing blank ' ' leading blank'
    'utf8 é' 'x/y/z' 'x/y/z/w' 'q/r' 'hall.sys.d' 'semi;colon' '$(not run)'
  )
  local pristine=$work/pristine f
  for f in "${complete[@]}"; do
    sample_folder "$pristine/$f"
  done

  # Each broken folder with the line it must give, its name as printed from
  # inside the tree.
  local -A broken_lines=(
    ['broken/no room']='./broken/no room: No room.sys (status 1)'
    ['broken/no grp']='./broken/no grp: No grp.sys (status 1)'
    ['broken/short hall']='./broken/short hall: hall.sys bad (status 1)'
    ['broken/short room']='./broken/short room: Cannot reade room.sys (status 1)'
    ['broken/grp.txt dir']='./broken/grp.txt dir: Cannot create grp.txt (status 1)'
    ['broken/full log']='./broken/full log: Cannot write log.txt (status 255)'
    ['broken/full two']='./broken/full two: Cannot write hall.txt; Cannot write room.txt (status 255)'
    ['broken/hall dir']='./broken/hall dir: No hall.sys (status 1)'
    ['broken/dangling']='./broken/dangling: No hall.sys (status 1)'
    [$'broken/new\nline no log']="\$'./broken/new\\nline no log': No log.sys (status 1)"
    ["broken/it's: no room"]="\$'./broken/it\\'s: no room': No room.sys (status 1)"
  )
  for f in "${!broken_lines[@]}"; do
    sample_folder "$pristine/$f"
  done
  local b=$pristine/broken
  rm "$b/no room/room.sys" "$b/no grp/grp.sys" "$b"/$'new\nline no log/log.sys' "$b/it's: no room/room.sys"
  head -c 100 "$samples/hall.sys" >"$b/short hall/hall.sys"
  head -c 1000 "$samples/room.sys" >"$b/short room/room.sys"
  mkdir "$b/grp.txt dir/grp.txt"
  ln -s /dev/full "$b/full log/log.txt"
  ln -s /dev/full "$b/full two/hall.txt"
  ln -s /dev/full "$b/full two/room.txt"
  rm "$b/hall dir/hall.sys" && mkdir "$b/hall dir/hall.sys"
  rm "$b/dangling/hall.sys" && ln -s nowhere "$b/dangling/hall.sys"
  # A listing that a failed run leaves alone.
  printf 'stale\r\n' >"$b/dangling/hall.txt"
  # Data files without hall.sys: no data folder, so no run and no listing.
  mkdir -p "$pristine/not data" && cp "$samples"/{grp,room,log}.sys "$pristine/not data"/

  local total=$((${#complete[@]} + ${#broken_lines[@]}))
  ((total >= 30)) || fail "tree: only $total folders"
  local want_count="$total folders listed, ${#broken_lines[@]} failed"
  local want_lines
  want_lines=$(printf '%s\n' "${broken_lines[@]}" | LC_ALL=C sort)

  # The reference: sys2txt run by hand in each folder of a copy.
  cp -a "$pristine" "$work/reference"
  for f in "${complete[@]}" "${!broken_lines[@]}"; do
    (cd "$work/reference/$f" && "$program" 2>/dev/null)
  done

  local jobs outputs=()
  for jobs in default 1 4; do
    local copy=$work/run-$jobs what="tree, jobs $jobs"
    cp -a "$pristine" "$copy"
    if [[ $jobs == default ]]; then
      run "$copy"
    else
      run "$copy" -j "$jobs"
    fi
    local lines
    expect_failed "$what" "$want_count" "$want_lines"
    outputs+=("$out")

    # Listings, links and stray files alike: the tree as sys2txt by hand leaves it.
    diff -r --no-dereference "$copy" "$work/reference" >&2 || fail "$what: the tree differs from the reference"
    for f in "${complete[@]}"; do
      for listing in hall grp room log; do
        cmp -s "$copy/$f/$listing.txt" "$expected/$listing.txt" || fail "$what: $f/$listing.txt is not the expected listing"
      done
    done
    [[ $(cat "$copy/broken/dangling/hall.txt") == $'stale\r' ]] || fail "$what: the stale hall.txt of a failed run was touched"
    [[ ! -e "$copy/not data/grp.txt" ]] || fail "$what: a folder without hall.sys was listed"
  done
  # The lines come in the order the folders are found, however many runs go
  # side by side and whichever ends first.
  [[ ${outputs[0]} == "${outputs[1]}" && ${outputs[1]} == "${outputs[2]}" ]] ||
    fail "tree: the default, one job and four jobs give the lines in different orders"
}

# ---------------------------------------------------------------------------
# messages: a stand-in program, told by a file in each folder what to say and
# how to end, checks how a run's standard error and status become its line.
messages_case() {
  local fake=$work/fake-sys2txt tree=$work/tree name
  printf '#!/bin/bash\nsource ./act\n' >"$fake" && chmod +x "$fake"
  local -A acts=(
    [two]='printf "Cannot write hall.txt\r\nCannot write log.txt\r\n" >&2; exit 255'
    [silent]='exit 1'
    [talks]='printf "a warning\n" >&2'
    [tab]='printf "a\tb\r\n" >&2; exit 1'
    [blank lines]='printf "\r\n\r\none\r\n\r\n" >&2; exit 1'
    [signal]='kill -SEGV $$'
    [ok]='exit 0'
    [stdout]='echo "not a record"; exit 0'
  )
  local want_lines
  want_lines=$(LC_ALL=C sort <<'LINES'
./two: Cannot write hall.txt; Cannot write log.txt (status 255)
./silent: no message (status 1)
./talks: a warning (status 0)
./tab: $'a\tb' (status 1)
./blank lines: one (status 1)
./signal: no message (status 139)
LINES
)
  for name in "${!acts[@]}"; do
    mkdir -p "$tree/$name" && : >"$tree/$name/hall.sys" && printf '%s\n' "${acts[$name]}" >"$tree/$name/act"
  done
  SYS2TXT=$fake run "$tree" -j 3
  local lines
  expect_failed messages "8 folders listed, 6 failed" "$want_lines"
}

# ---------------------------------------------------------------------------
# usage: wrong arguments, roots that are not directories and a program that
# is not there end with status 2 and a message, before any folder is run.
usage_case() {
  sample_folder "$work/tree/data"
  : >"$work/tree/file"
  local -a cases=(
    # arguments (one string, split on blanks) | SYS2TXT | stderr pattern
    '-j 0 .|-|number of jobs must be from 1'
    '-j x .|-|number of jobs must be from 1'
    '--jobs=10000 .|-|number of jobs must be from 1'
    "--jobs= .|-|number of jobs must be from 1 to 9999, not ''"
    '. --timeout|-|--timeout needs a number of seconds'
    '--timeout 0 .|-|time limit must be from 1 to 999999 seconds'
    '--timeout=1.5 .|-|time limit must be from 1 to 999999 seconds'
    '--timeout= .|-|time limit must be from 1'
    '. -j|-|-j needs a number of jobs'
    '--bogus .|-|unknown option --bogus'
    '. missing|-|missing: not a directory'
    'file|-|file: not a directory'
    '.|./no-such-program|no-such-program: not an executable program'
    '.|./file|file: not an executable program'
  )
  local c args sys2txt pattern
  for c in "${cases[@]}"; do
    IFS='|' read -r args sys2txt pattern <<<"$c"
    [[ $sys2txt == - ]] && sys2txt=$program
    # shellcheck disable=SC2086 # the arguments are split on purpose
    SYS2TXT=$sys2txt run "$work/tree" $args
    expect_run "usage [$args]" 2 '' "^sys2txt-folders: .*$pattern"
    [[ ! -e $work/tree/data/hall.txt ]] || fail "usage [$args]: a folder was listed"
  done
  run "$work/tree" --help
  expect_run "usage --help" 0 "$out" '^$'
  [[ $out == Usage:* ]] || fail "usage --help: no usage on standard output"
  [[ ! -e $work/tree/data/hall.txt ]] || fail "usage --help: a folder was listed"
}

# ---------------------------------------------------------------------------
# roots: which folders the given roots hold, and none at all.
roots_case() {
  local t=$work/tree
  sample_folder "$t/one/a" && sample_folder "$t/one/b/c" && sample_folder "$t/two/d"
  sample_folder "$t/-dash" && sample_folder "$t/hall.sys/e"
  mkdir -p "$t/empty" "$t/no hall" && cp "$samples/grp.sys" "$t/no hall"/
  local -a cases=(
    # arguments | count line | a listing that must now exist
    'one two|3 folders listed, 0 failed|two/d/log.txt'
    'one/b|1 folder listed, 0 failed|one/b/c/log.txt'
    '-j 2 -- -dash|1 folder listed, 0 failed|-dash/log.txt'
    'empty|0 folders listed, 0 failed|'
    'no hall|0 folders listed, 0 failed|'
    'hall.sys|1 folder listed, 0 failed|hall.sys/e/log.txt'
  )
  local c args count listing
  for c in "${cases[@]}"; do
    IFS='|' read -r args count listing <<<"$c"
    # Blanks inside a root name stand for themselves: split only at " -- " and before the rest.
    local -a argv
    if [[ $args == 'no hall' ]]; then argv=('no hall'); else read -ra argv <<<"$args"; fi
    run "$t" "${argv[@]}"
    expect_run "roots [$args]" 0 "$count"$'\n' '^$'
    [[ -z $listing || -f $t/$listing ]] || fail "roots [$args]: $listing was not written"
  done
  [[ ! -e "$t/no hall/grp.txt" ]] || fail "roots: a folder without hall.sys was listed"
}

# ---------------------------------------------------------------------------
# lookup: which sys2txt runs: $SYS2TXT (made absolute, since each run is from
# its folder), else the one beside the tool (through a link to the tool
# too), else the one on PATH.
lookup_case() {
  local name
  for name in beside path env; do
    mkdir -p "$work/$name"
    printf '#!/bin/sh\necho %s >&2\nexit 1\n' "$name" >"$work/$name/sys2txt"
    chmod +x "$work/$name/sys2txt"
  done
  cp "$tool" "$work/beside/sys2txt-folders"
  mkdir -p "$work/alone" "$work/linked" && cp "$tool" "$work/alone/sys2txt-folders"
  ln -s "$work/beside/sys2txt-folders" "$work/linked/sys2txt-folders"
  mkdir -p "$work/tree/data" && : >"$work/tree/data/hall.sys"
  local -a cases=(
    # tool | SYS2TXT | the program that must run
    "$work/beside/sys2txt-folders||beside"
    "$work/linked/sys2txt-folders||beside"
    "$work/alone/sys2txt-folders||path"
    "$work/beside/sys2txt-folders|../env/sys2txt|env"
    "$work/alone/sys2txt-folders|sys2txt|path"
  )
  local c which sys2txt want
  for c in "${cases[@]}"; do
    IFS='|' read -r which sys2txt want <<<"$c"
    (cd "$work/tree" && export PATH="$work/path:$PATH" &&
      if [[ -n $sys2txt ]]; then export SYS2TXT=$sys2txt; else unset SYS2TXT; fi &&
      "$which") >"$work/out" 2>"$work/err"
    status=$? out=$(<"$work/out") err=$(<"$work/err")
    expect_run "lookup [$which, SYS2TXT=$sys2txt]" 1 \
      $'./data: '"$want"$' (status 1)\n1 folder listed, 1 failed' '^$'
  done
  # None at all: the message says how to name one.
  (cd "$work/tree" && unset SYS2TXT && PATH=$work/nowhere "$work/alone/sys2txt-folders") >"$work/out" 2>"$work/err"
  status=$? out=$(<"$work/out") err=$(<"$work/err")
  expect_run "lookup, no sys2txt anywhere" 2 '' '^sys2txt-folders: no sys2txt beside sys2txt-folders or on PATH; set SYS2TXT'
}


# ---------------------------------------------------------------------------
# links: a ROOT that is a link to a directory, links inside the tree followed,
# a link loop refused, and a folder reached twice (the same root twice,
# overlapping roots, a link to a folder also reached directly) run once and
# counted once. A stand-in logs the folder of each run.
links_case() {
  local t=$work/tree
  sample_folder "$t/real/a" && sample_folder "$t/real/b/c" && sample_folder "$t/extra/d"
  ln -s .. "$t/real/b/up"
  ln -s real "$t/archive"
  ln -s ../real/a "$t/extra/link-a"
  local loop='sys2txt-folders: %s: leads back to a folder above it \\(a link loop\\): not followed'
  printf '#!/bin/bash\npwd -P >>"$RUN_LOG"\n' >"$work/logger" && chmod +x "$work/logger"
  local -a cases=(
    # arguments | the folders run, below tree/ | the path of the loop message
    'archive|real/a real/b/c|archive/b/up'
    'archive/|real/a real/b/c|archive/b/up'
    'real real|real/a real/b/c|real/b/up'
    'real real/b|real/a real/b/c|real/b/up'
    'real/b real|real/a real/b/c|real/b/up/b'
    'extra real|extra/d real/a real/b/c|real/b/up'
    'real/b/c real/a real|real/a real/b/c|real/b/up'
  )
  local c args folders loop_path f want_log
  for c in "${cases[@]}"; do
    IFS='|' read -r args folders loop_path <<<"$c"
    rm -f "$work/run-log"
    local -a argv
    read -ra argv <<<"$args"
    RUN_LOG=$work/run-log SYS2TXT=$work/logger run "$t" "${argv[@]}"
    local -a want=()
    read -ra want <<<"$folders"
    # shellcheck disable=SC2059 # the format is the message's
    expect_run "links [$args]" 0 "${#want[@]} folder$( ((${#want[@]} == 1)) || echo s) listed, 0 failed"$'\n' \
      "^$(printf "$loop" "$loop_path")"$'\n$'
    want_log=$(for f in "${want[@]}"; do echo "$(cd "$t/$f" && pwd -P)"; done | LC_ALL=C sort)
    [[ $(LC_ALL=C sort "$work/run-log") == "$want_log" ]] ||
      fail "links [$args]: runs in [$(<"$work/run-log")], not once in each of [$want_log]"
  done

  # The real program through the linked root: the tree as sys2txt by hand leaves it.
  rm -rf "$t/extra" && cp -a "$t" "$work/reference"
  by_hand "$work/reference" real/a real/b/c
  run "$t" archive
  expect_run "links, sys2txt through a linked root" 0 $'2 folders listed, 0 failed\n' "^$(printf "$loop" archive/b/up)"$'\n$'
  same_tree "links, sys2txt through a linked root" "$t" "$work/reference"
}

# ---------------------------------------------------------------------------
# environment: the caller's CDPATH and a relative TMPDIR change nothing: the
# right folders are listed, as sys2txt by hand lists them, and nothing else
# is left in the tree.
environment_case() {
  local -a cases=(
    # variable | root | the folders listed | count line
    "CDPATH=$work/env/other|data|data/a|1 folder listed, 0 failed"
    'TMPDIR=.|.|data/a other/data/a|2 folders listed, 0 failed'
    'TMPDIR=data|data|data/a|1 folder listed, 0 failed'
  )
  local c variable root listed count
  for c in "${cases[@]}"; do
    IFS='|' read -r variable root listed count <<<"$c"
    local t=$work/env
    rm -rf "$t" "$work/reference"
    sample_folder "$t/data/a" && sample_folder "$t/other/data/a"
    cp -a "$t" "$work/reference"
    local -a folders
    read -ra folders <<<"$listed"
    by_hand "$work/reference" "${folders[@]}"
    (cd "$t" && export "${variable?}" && "$tool" "$root") >"$work/out" 2>"$work/err"
    status=$? out=$(<"$work/out") err=$(<"$work/err")
    expect_run "environment [$variable $root]" 0 "$count" '^$'
    same_tree "environment [$variable $root]" "$t" "$work/reference"
  done
}

# ---------------------------------------------------------------------------
# stops: SIGTERM, Ctrl-C (SIGINT to the tool's process group, as a terminal
# sends it) and SIGHUP while a folder is running, with one job: the running
# folder is stopped and given its line, the count says how many were not
# reached, the status says which signal, no run is left behind, and nothing
# is left in TMPDIR or the tree: the folders before are as sys2txt by hand
# leaves them, those after untouched.
stops_case() {
  slow_program
  local pristine=$work/pristine f
  for f in a b slow x y; do
    sample_folder "$pristine/$f"
  done
  cp -a "$pristine" "$work/reference"
  by_hand "$work/reference" a b slow
  local -a cases=(
    # signal | sent to | status
    'TERM|process|143'
    'INT|group|130'
    'HUP|process|129'
  )
  local c signal target want_status
  for c in "${cases[@]}"; do
    IFS='|' read -r signal target want_status <<<"$c"
    local what="stops [SIG$signal]" copy=$work/copy-$signal tmp=$work/tmp-$signal sync=$work/sync-$signal
    cp -a "$pristine" "$copy" && mkdir "$tmp" && mkfifo "$sync"
    exec 3<>"$sync"
    # Job control gives the tool a process group of its own, and leaves its
    # SIGINT as it is (a script's background jobs would ignore it).
    set -m
    (cd "$copy" && TMPDIR=$tmp SYS2TXT=$work/slow-sys2txt SYNC=$sync exec "$tool" -j 1) >"$work/out" 2>"$work/err" &
    local pid=$!
    set +m
    local slow_pid=
    if ! read -t 60 -r slow_pid <&3; then
      fail "$what: the slow folder was not reached"
      kill -KILL "$pid"
    elif [[ $target == group ]]; then
      kill -s "$signal" -- "-$pid"
    else
      kill -s "$signal" "$pid"
    fi
    wait "$pid"
    status=$?
    exec 3<&-
    out=$(<"$work/out") err=$(<"$work/err")
    expect_run "$what" "$want_status" "./slow: interrupted (status $want_status)"$'\n'"3 folders listed, 1 failed, 2 not reached" \
      "^sys2txt-folders: interrupted by SIG$signal\$"
    [[ -n $slow_pid ]] && gone "$what" "$slow_pid"
    [[ -z $(ls -A "$tmp") ]] || fail "$what: TMPDIR holds $(ls -A "$tmp")"
    same_tree "$what" "$copy" "$work/reference"
  done
}

# ---------------------------------------------------------------------------
# timeout: --timeout stops a run that takes too long, with its own line and
# whatever it said first; the other folders go on, and every folder is as
# sys2txt by hand leaves it.
timeout_case() {
  slow_program
  local -a cases=(
    # what the slow folder lacks | its line
    '|./slow: timed out after 1 s (status 124)'
    'room.sys|./slow: No room.sys; timed out after 1 s (status 124)'
  )
  local c missing line f
  for c in "${cases[@]}"; do
    IFS='|' read -r missing line <<<"$c"
    local what="timeout [${missing:-complete}]" t=$work/tree
    rm -rf "$t" "$work/reference" "$work/slow-pids"
    for f in a slow z; do
      sample_folder "$t/$f"
    done
    [[ -z $missing ]] || rm "$t/slow/$missing"
    cp -a "$t" "$work/reference"
    by_hand "$work/reference" a slow z
    SYS2TXT=$work/slow-sys2txt run "$t" -j 3 --timeout 1
    expect_run "$what" 1 "$line"$'\n3 folders listed, 1 failed\n' '^$'
    gone "$what" "$(<"$work/slow-pids")"
    same_tree "$what" "$t" "$work/reference"
  done
}

# ---------------------------------------------------------------------------
# fifo: a data file that is a FIFO with no writer, which a run would wait on
# for ever, is found before the run: the folder is not run and says why, and
# the others are listed. sys2txt by hand, stopped, leaves the folder whose
# hall.sys is a FIFO as the tool does: untouched.
fifo_case() {
  local t=$work/tree f
  for f in good fifo-hall fifo-room; do
    sample_folder "$t/$f"
  done
  rm "$t/fifo-hall/hall.sys" "$t/fifo-room/room.sys"
  mkfifo "$t/fifo-hall/hall.sys" "$t/fifo-room/room.sys"
  cp -a "$t" "$work/reference" && cp -a "$t" "$work/stopped"
  by_hand "$work/reference" good
  (cd "$work/stopped/fifo-hall" && timeout 1 "$program")
  same_tree "fifo: sys2txt by hand, stopped" "$work/stopped/fifo-hall" "$work/reference/fifo-hall"
  run "$t" -j 2
  expect_run fifo 1 \
    "./fifo-hall: hall.sys is a FIFO or a device (not run) (status 126)
./fifo-room: room.sys is a FIFO or a device (not run) (status 126)
3 folders listed, 2 failed"$'\n' '^$'
  same_tree fifo "$t" "$work/reference"
}

# ---------------------------------------------------------------------------
# enter: a folder the walk finds but a run cannot enter (its path is longer
# than the system takes, 4096 bytes on Linux) is not run and has its line
# with a status; the other folders are listed.
enter_case() {
  local t=$work/tree name i deep=.
  sample_folder "$t/good"
  name=$(printf 'd%.0s' {1..200})
  (cd "$t" && for ((i = 0; i < 22; i++)); do mkdir "$name" && cd "$name" || exit 1; done &&
    cp -- "$samples"/{hall,grp,room,log}.sys .) || fail "enter: the deep folder could not be made"
  for ((i = 0; i < 22; i++)); do deep+=/$name; done
  run "$t"
  expect_run enter 1 "$deep: cannot enter the folder (not run) (status 126)"$'\n2 folders listed, 1 failed\n' '^$'
  [[ -z $(find "$t/$name" -name '*.txt') ]] || fail "enter: the deep folder was written to"
  for f in hall grp room log; do
    cmp -s "$t/good/$f.txt" "$expected/$f.txt" || fail "enter: good/$f.txt is not the expected listing"
  done
}

# ---------------------------------------------------------------------------
# pipe: standard output closed early (| head -n 1). The runs going on are
# finished and no other is started; standard error says so with the count,
# and the status is 141. Every folder is either as sys2txt by hand leaves it
# (the first N, in the order found) or untouched.
pipe_case() {
  local t=$work/tree i names=()
  for ((i = 10; i < 50; i++)); do
    names+=("f$i")
    sample_folder "$t/f$i" && rm "$t/f$i/room.sys"
  done
  cp -a "$t" "$work/reference" && cp -a "$t" "$work/pristine"
  by_hand "$work/reference" "${names[@]}"
  (cd "$t" && "$tool" -j 2 | head -n 1 >"$work/out"; echo "${PIPESTATUS[0]}" >"$work/status") 2>"$work/err"
  status=$(<"$work/status") out=$(<"$work/out") err=$(<"$work/err")
  ((status == 141)) || fail "pipe: status $status, not 141"
  [[ $out == './f10: No room.sys (status 1)' ]] || fail "pipe: the first line is [$out]"
  local counted='^sys2txt-folders: standard output is closed; no folder was started after that: ([0-9]+) folders? listed, ([0-9]+) failed, ([0-9]+) not reached$'
  if ! [[ $err =~ $counted ]]; then
    fail "pipe: standard error [$err]"
    return
  fi
  local listed=${BASH_REMATCH[1]} failed=${BASH_REMATCH[2]} not_reached=${BASH_REMATCH[3]}
  ((listed + not_reached == ${#names[@]} && failed == listed)) ||
    fail "pipe: $listed listed, $failed failed, $not_reached not reached of ${#names[@]}"
  for ((i = 0; i < ${#names[@]}; i++)); do
    if ((i < listed)); then
      same_tree "pipe, ${names[i]} listed" "$t/${names[i]}" "$work/reference/${names[i]}"
    else
      same_tree "pipe, ${names[i]} not reached" "$t/${names[i]}" "$work/pristine/${names[i]}"
    fi
  done
}

case $group in
  tree | messages | usage | roots | lookup | links | environment | stops | timeout | fifo | enter | pipe) "${group}_case" ;;
  *) echo "folders_test.sh: no group $group" >&2; exit 2 ;;
esac
if ((failures)); then
  echo "$group: $failures failures" >&2
  exit 1
fi
echo "$group: all cases passed"
