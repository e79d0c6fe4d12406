#!/usr/bin/env bash
# Renders the program's icon (trialdesk/app/trialdesk.svg) into the Windows icon file beside it,
# trialdesk/app/trialdesk.ico, at 16, 24, 32, 48 and 256 pixels (each image stored as PNG). Run it after
# changing the picture; it needs rsvg-convert (Debian's librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/.."

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sizes=(16 24 32 48 256)
for size in "${sizes[@]}"; do
  rsvg-convert -w "$size" -h "$size" -o "$work/$size.png" trialdesk/app/trialdesk.svg
done
python3 - "$work" trialdesk/app/trialdesk.ico "${sizes[@]}" <<'PY'
import struct, sys
work, output, sizes = sys.argv[1], sys.argv[2], [int(s) for s in sys.argv[3:]]
images = [open(f"{work}/{size}.png", "rb").read() for size in sizes]
header = struct.pack("<HHH", 0, 1, len(images))
offset = len(header) + 16 * len(images)
entries = b""
for size, image in zip(sizes, images):
    side = 0 if size >= 256 else size  # 0 stands for 256
    entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
    offset += len(image)
with open(output, "wb") as ico:
    ico.write(header + entries + b"".join(images))
PY
echo "Wrote trialdesk/app/trialdesk.ico"
