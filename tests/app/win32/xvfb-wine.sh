#!/bin/sh
# Runs a Windows program under Wine on a virtual X server of its own. One program, not a list: the
# test discovery of this CMake passes an emulator with arguments as a single word.
# The Windows stage runs all its tests on one X server that Wine's desktop already uses.
if [ -n "${TRIALDESK_SHARED_XVFB:-}" ] && [ -n "${DISPLAY:-}" ]; then
  exec wine "$@"
fi
exec xvfb-run -a wine "$@"
