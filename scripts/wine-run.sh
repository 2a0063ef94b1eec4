#!/usr/bin/env bash
# CTest's emulator: runs a Windows program under the project's Wine prefix.
set -u
. "$(dirname "$0")/wine-env.sh"
vexa_ensure_display || exit 1
vexa_ensure_prefix
exec wine "$@"
