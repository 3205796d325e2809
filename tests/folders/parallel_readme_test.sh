#!/bin/bash
# Runs the README's command for listing data folders over several machines,
# exactly as written but with --dry-run and the archive path pointing at a
# small tree, and checks that GNU parallel gives one command per data folder,
# each entering its folder.
#   parallel_readme_test.sh README WORK
set -uo pipefail
readme=$1 work=$2
archive=/srv/archive

if ! parallel --version 2>/dev/null | grep -q '^GNU parallel'; then
  echo "FAIL: GNU parallel is not installed (Debian package parallel); the README's command cannot be checked" >&2
  exit 1
fi

# The README's one fenced block that calls parallel with --sshlogin.
command=$(awk '/^```/ { if (block) { if (text ~ /parallel/ && text ~ /--sshlogin/) { printf "%s", text; found++ } block = 0; text = "" } else block = 1; next }
  block { text = text $0 "\n" }
  END { if (found != 1) exit 1 }' "$readme") || {
  echo "FAIL: $readme has no single block with parallel and --sshlogin" >&2
  exit 1
}
[[ $command == *"$archive"* && $command == *'parallel '* ]] || {
  echo "FAIL: the README's command does not list $archive with parallel: $command" >&2
  exit 1
}

rm -rf -- "$work"
mkdir -p -- "$work/tree"
# shellcheck disable=SC2016 # a name with $ in it, not an expansion
folders=(a 'b c' 'b c/d' "it's" 'say "hi"' 'x/y/z' $'new\nline' 'dollar $HOME')
for f in "${folders[@]}"; do
  mkdir -p -- "$work/tree/$f" && : >"$work/tree/$f/hall.sys"
done
mkdir -p "$work/tree/no data" && : >"$work/tree/no data/grp.sys"

command=${command//$archive/$work/tree}
command=${command/parallel /parallel --dry-run }
out=$(cd "$work" && HOME=$work bash -c "$command" 2>"$work/err")
status=$?
failures=0
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  ((++failures))
}
((status == 0)) || fail "parallel ended with status $status: $(<"$work/err")"

# One command per folder, whatever its name.
runs=$(grep -c ' && sys2txt$' <<<"$out")
((runs == ${#folders[@]})) || fail "$runs commands for ${#folders[@]} folders:"$'\n'"$out"

# The commands, run by bash with a sys2txt that names the folder it runs in,
# must enter each folder once, a name with a newline included.
entered=$(cd "$work" && bash -c 'sys2txt() { printf "%s\0" "$PWD"; }'$'\n'"$out" | sort -z | tr '\0' '|') ||
  fail "the commands failed: $out"
wanted=$(printf "$work/tree/%s\\0" "${folders[@]}" | sort -z | tr '\0' '|')
[[ $entered == "$wanted" ]] || fail "the commands entered [$entered], not [$wanted]"
((failures == 0)) || exit 1
echo "the README's parallel command gives one command per folder: ${#folders[@]} folders"
