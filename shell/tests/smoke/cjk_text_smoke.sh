#!/usr/bin/env bash
# Chinese text reaches the screen: in the real window under Xvfb, the sign-in page's "登录" button
# must hold text pixels on its blue, not only the button colour (without a CJK font it is blank).
#   cjk_text_smoke.sh <ruvedoro> <frame_probe>
set -uo pipefail
if [[ ${SMOKE_INNER:-} != 1 ]]; then
  export SMOKE_INNER=1
  exec timeout -k 5 240 "$(dirname "$0")/../with_xvfb.sh" dbus-run-session -- "$0" "$@"
fi
ruvedoro=$1 probe=$2
work=$(mktemp -d)
export HOME=$work XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config
export NO_AT_BRIDGE=1
"$probe" VendaloV2.0 60 -- "$ruvedoro" >"$work/probe.out" 2>"$work/probe.err"
shell_pid=$(awk '$1 == "pid" {print $2}' "$work/probe.out")
[[ -n $shell_pid ]] && kill "$shell_pid" 2>/dev/null
label=$(awk '$1 == "button-label" {print $2}' "$work/probe.out")
status=0
if [[ -z $label ]]; then
  echo "FAIL: the sign-in button never showed" >&2; status=1
elif ((label < 40)); then
  echo "FAIL: the sign-in button's label is blank ($label text pixels)" >&2; status=1
else
  echo "the sign-in button's label holds $label text pixels"
fi
((status)) && cat "$work/probe.out" "$work/probe.err" >&2
rm -rf "$work"
exit $status
