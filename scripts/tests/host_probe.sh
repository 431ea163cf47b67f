#!/usr/bin/env bash
# How the scripts tell which builds' programs run here (scripts/common.sh):
# the probe's line as a Windows program prints it, the forced choice of
# builds, and this build's own probe started under Wine, which must be told
# apart as runnable (the build's tests are running, after all).
#
#   host_probe.sh PROBE.EXE     (environment: the build's Wine settings)
set -u
source "$(dirname "$0")/../common.sh"
set +e
probe=$1
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# probe_says ARCH OUTPUT: {arch, output, expected answer}
while IFS='|' read -r arch output expected; do
    output=$(printf '%b' "$output")
    if probe_says "$arch" "$output"; then got=yes; else got=no; fi
    [ "$got" = "$expected" ] || fail "probe_says $arch '$output': $got, expected $expected"
done <<'CASES'
i686|qvr host probe i686\r\n|yes
i686|qvr host probe i686\r|yes
i686|qvr host probe i686|yes
x86_64|qvr host probe x86_64\r\n|yes
i686|qvr host probe x86_64\r\n|no
i686||no
i686|wine: could not load kernel32.dll\r\n|no
i686|qvr host probe i686 and more|no
CASES

# A forced build list: i686 on a host that cannot start it is an error with
# a message, never a silent skip.  The host's answer is stubbed here.
can_run_i686() { return 1; }
if out=$(QVR_ARCHS=i686 run_archs 2>&1); then fail "QVR_ARCHS=i686 without 32-bit Wine was accepted: $out"; fi
[[ "$out" == *"cannot run the i686 build"* ]] || fail "no reason given for refusing QVR_ARCHS=i686: '$out'"
if ! out=$(QVR_ARCHS=i686,x86_64 main_arch 2>/dev/null); then :; else fail "main_arch accepted i686 without 32-bit Wine"; fi
[ "$(QVR_ARCHS=x86_64 run_archs 2>/dev/null)" = "x86_64" ] || fail "QVR_ARCHS=x86_64 not taken as it stands"
if QVR_ARCHS=arm64 run_archs >/dev/null 2>&1; then fail "an unknown build name was accepted"; fi
can_run_i686() { return 0; }
[ "$(QVR_ARCHS=i686,x86_64 run_archs 2>/dev/null)" = "i686 x86_64" ] || fail "QVR_ARCHS=i686,x86_64 not taken where i686 runs"
[ "$(run_archs 2>/dev/null)" = "i686 x86_64" ] || fail "a host that runs i686 does not run its tests"

# This build's probe, started as the scripts start it.
out=$(timeout 120 "$QVR_WINEXEC" "$probe" </dev/null 2>/dev/null)
probe_says "$QVR_ARCH" "$out" || fail "this build's probe ($QVR_ARCH) printed '$out', not recognised as runnable"

[ $failures = 0 ] && echo "host probe checks passed"
exit $((failures > 0))
