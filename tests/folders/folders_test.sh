#!/bin/bash
# Tests of sys2txt-folders, one group of cases a run:
#   folders_test.sh GROUP SCRIPT PROGRAM SAMPLES EXPECTED WORK
# GROUP: tree, messages, usage, roots or lookup. PROGRAM is the built sys2txt,
# SAMPLES the sample data set, EXPECTED its listings, WORK a scratch folder.
set -uo pipefail
group=$1 script=$2 program=$3 samples=$4 expected=$5 work=$6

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

# run DIR ARGS...: runs the script from DIR; sets out, err and status. out and
# err keep their last newline.
run() {
  local dir=$1
  shift
  (cd -- "$dir" && "$script" "$@") >"$work/out" 2>"$work/err"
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
    outputs+=("$lines")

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
  [[ ${outputs[1]} == "${outputs[2]}" ]] || fail "tree: one job and four jobs give different lines"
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
# its folder), else the one beside the script (through a link to the script
# too), else the one on PATH.
lookup_case() {
  local name
  for name in beside path env; do
    mkdir -p "$work/$name"
    printf '#!/bin/sh\necho %s >&2\nexit 1\n' "$name" >"$work/$name/sys2txt"
    chmod +x "$work/$name/sys2txt"
  done
  cp "$script" "$work/beside/sys2txt-folders"
  mkdir -p "$work/alone" "$work/linked" && cp "$script" "$work/alone/sys2txt-folders"
  ln -s "$work/beside/sys2txt-folders" "$work/linked/sys2txt-folders"
  mkdir -p "$work/tree/data" && : >"$work/tree/data/hall.sys"
  local -a cases=(
    # script | SYS2TXT | the program that must run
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
}

case $group in
  tree | messages | usage | roots | lookup) "${group}_case" ;;
  *) echo "folders_test.sh: no group $group" >&2; exit 2 ;;
esac
if ((failures)); then
  echo "$group: $failures failures" >&2
  exit 1
fi
echo "$group: all cases passed"
