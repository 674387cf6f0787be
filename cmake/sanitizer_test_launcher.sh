#!/usr/bin/env bash
# Runs one test program of the sanitizer build, and runs it a second time only when the first run
# failed with nothing but the leak checker's own crash at exit: LeakSanitizer's stop-the-world
# pass now and then dies ("Tracer caught signal") in programs that ran Mesa's software renderer
# threads, after every test in them passed. Any other failure counts at once, so a sanitizer
# report on the first run is never hidden by a clean second one.
#   sanitizer_test_launcher.sh PROGRAM [ARG...]
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "usage: sanitizer_test_launcher.sh PROGRAM [ARG...]" >&2
  exit 2
fi

# Test discovery reads the program's list from standard output: pass it through untouched.
for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then exec "$@"; fi
done

log="$(mktemp "${TMPDIR:-/tmp}/sanitizer-run.XXXXXX")"
trap 'rm -f "$log"' EXIT

"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [ "$status" -eq 0 ]; then exit 0; fi

leak_checker_crashed=no
if grep -q -e 'LeakSanitizer has encountered a fatal error' -e 'Tracer caught signal' "$log"; then
  leak_checker_crashed=yes
fi
# A real report of any sanitizer, or a test that failed before the exit.
other_fault=no
if grep -q -e 'ERROR: AddressSanitizer' -e 'ERROR: LeakSanitizer: detected' -e 'runtime error:' \
    -e '^SUMMARY: ' -e '\[  FAILED  \]' "$log"; then
  other_fault=yes
fi

if [ "$leak_checker_crashed" = yes ] && [ "$other_fault" = no ]; then
  echo "sanitizer_test_launcher: the leak checker crashed at exit after a clean run; running once more"
  exec "$@"
fi
exit "$status"
