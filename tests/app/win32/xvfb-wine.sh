#!/bin/sh
# Runs a Windows program under Wine on a virtual X server of its own. One program, not a list: the
# test discovery of this CMake passes an emulator with arguments as a single word.
exec xvfb-run -a wine "$@"
