#!/bin/sh
# Formats one manual page with groff and fails on any warning; exits 77
# (reported as skipped by ctest) where groff is not installed.
command -v groff >/dev/null 2>&1 || { echo "groff is not installed: $1 not checked"; exit 77; }
warnings=$(groff -ww -z -man "$1" 2>&1)
status=$?
if [ "$status" -ne 0 ] || [ -n "$warnings" ]; then
  printf '%s\n' "$warnings"
  echo "$1: groff -ww -z -man gives warnings (status $status)"
  exit 1
fi
echo "$1: no warnings"
