#!/bin/sh
# Checks the registry from outside the program:
#   registry_outside.sh PROGRAM-COMMAND...
# writes a value with wine's reg tool, runs the command (which reads it and
# writes values of its own), then reads those with reg.  Says
# "registry check: passed" or "registry check: FAILED ...".
key='HKCU\Software\Lumenmere outside check'
wine reg delete "$key" /f >/dev/null 2>&1
if ! wine reg add "$key" /v FromReg /t REG_SZ /d "written by reg" /f >/dev/null 2>&1; then
  echo "registry check: FAILED: reg add did not write the value"
  exit 1
fi
LM_TEST_SYSTEM_REGISTRY=1 "$@"
status=$?
number="$(wine reg query "$key" /v FromUs 2>/dev/null | tr -d '\r')"
text="$(wine reg query "$key" /v FromUsText 2>/dev/null | tr -d '\r')"
wine reg delete "$key" /f >/dev/null 2>&1
echo "reg query: $number"
echo "reg query: $text"
case "$number" in
  *FromUs*REG_DWORD*0x1234abcd*) ;;
  *) echo "registry check: FAILED: reg did not find the number the program wrote"; exit 1 ;;
esac
case "$text" in
  *FromUsText*REG_SZ*"written by the saver"*) ;;
  *) echo "registry check: FAILED: reg did not find the text the program wrote"; exit 1 ;;
esac
echo "registry check: passed"
exit "$status"
