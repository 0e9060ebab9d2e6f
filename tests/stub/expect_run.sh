#!/bin/sh
# expect_run.sh EXIT_CODE STDERR_TEXT COMMAND...: runs the command and checks
# its exit code and that its standard error is exactly the given text.
expected_code=$1 expected_err=$2
shift 2
err=$("$@" 2>&1 >/dev/null)
code=$?
if [ "$code" != "$expected_code" ]; then
  echo "exit code $code, expected $expected_code"; exit 1
fi
if [ "$err" != "$expected_err" ]; then
  printf 'standard error was:\n%s\nexpected:\n%s\n' "$err" "$expected_err"; exit 1
fi
echo "exit code $code and standard error as expected"
