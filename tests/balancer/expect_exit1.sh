#!/bin/sh
# expect_exit1.sh <text> <command...>
# Passes when the command ends with exit status 1 and its output holds the text.
text=$1
shift
out=$("$@" 2>&1)
status=$?
printf '%s\n' "$out"
if [ "$status" -ne 1 ]; then
  echo "expect_exit1: exit status $status, expected 1"
  exit 1
fi
if ! printf '%s\n' "$out" | grep -qF -- "$text"; then
  echo "expect_exit1: the output lacks: $text"
  exit 1
fi
