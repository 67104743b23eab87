#!/usr/bin/env bash
# Runs the README's first command as a new user would: in a fresh copy of the project, as a
# user without root (run as root, it drops to "nobody"), on a machine where the packages are
# installed. It must build the program and run the example, build no test, and
# `cmake --install` must then install the program and the guide.
set -euo pipefail
cd "$(dirname "$0")/.."

command=$(awk '/^```sh$/ { inside = 1; next } inside && /^```$/ { exit } inside { print }' README.md)
[ -n "$command" ] || { echo "README.md holds no sh block" >&2; exit 1; }

copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$copy/"
mkdir -p "$copy/home"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$copy"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
run() { (cd "$copy" && env HOME="$copy/home" "${as_user[@]}" bash -c "$1"); }

run "$command" >"$copy/home/first_command.log" 2>&1 || {
  cat "$copy/home/first_command.log" >&2
  echo "the README's first command failed" >&2
  exit 1
}
grep -q '^Outputs are saved into a file "dr_example.inp.out"$' "$copy/home/first_command.log" || {
  echo "the first command did not complete the example's run" >&2; exit 1; }
[ -x "$copy/build/varnik" ] || { echo "no build/varnik" >&2; exit 1; }
if [ -e "$copy/build/varnik_tests" ]; then echo "the first command built the tests" >&2; exit 1; fi

run "cmake --install build --prefix '$copy/installed'" >/dev/null
[ -x "$copy/installed/bin/varnik" ] || { echo "cmake --install put no bin/varnik" >&2; exit 1; }
[ -f "$copy/installed/share/doc/varnik/users_guide.md" ] || {
  echo "cmake --install put no share/doc/varnik/users_guide.md" >&2; exit 1; }
echo "the README's first command works without root and builds no test"
