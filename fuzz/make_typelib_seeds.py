#!/usr/bin/env python3
"""Writes the seed inputs of the type library harness into fuzz/corpus/typelib: a bare image, a small
ELF file holding the image in its section, and a few near misses."""
import pathlib
import struct
import uuid

OUT = pathlib.Path(__file__).resolve().parent / "corpus" / "typelib"


def text(value: str) -> bytes:
    data = value.encode("utf-8")
    return struct.pack("<I", len(data)) + data


def guid(value: str) -> bytes:
    return uuid.UUID(value).bytes_le


def image(types) -> bytes:
    body = guid("6E0B1D2A-3C4F-4A5B-9C8D-7E6F5A4B3C20") + struct.pack("<HHI", 1, 0, 0)
    body += text("SeedLib") + text("") + struct.pack("<I", len(types))
    for kind, flags, type_guid, name in types:
        entry = struct.pack("<BH", kind, flags) + guid(type_guid) + text(name) + text("")
        body += struct.pack("<I", len(entry)) + entry
    size = 12 + len(body)
    return b"TDTL" + struct.pack("<HHI", 1, 0, size) + body


def elf(section: bytes, section_type: int = 1) -> bytes:
    names = b"\0.shstrtab\0td_typelib\0"
    data = names + section
    shoff = 64 + len(data)
    ident = b"\x7fELF" + bytes([2, 1, 1]) + bytes(9)
    header = ident + struct.pack("<HHIQQQIHHHHHH", 3, 62, 1, 0, 0, shoff, 0, 64, 0, 0, 64, 3, 1)
    null = bytes(64)
    strtab = struct.pack("<IIQQQQIIQQ", 1, 3, 0, 0, 64, len(names), 0, 0, 1, 0)
    typelib = struct.pack("<IIQQQQIIQQ", 11, section_type, 2, 0, 64 + len(names), len(section), 0, 0, 1, 0)
    return header + data + null + strtab + typelib


def main() -> None:
    OUT.mkdir(parents=True, exist_ok=True)
    types = [
        (5, 2, "27C951A1-D559-426C-B6FC-E1F63703C16E", "TabulonX"),
        (4, 0x40, "2C374151-F895-4296-A917-73C218C3C59A", "ITabulonX"),
    ]
    seeds = {
        "image.tlb": image(types),
        "image-empty.tlb": image([]),
        "library.so": elf(image(types) + bytes(5)),
        "library-nobits.so": elf(image(types), section_type=8),
        "library-truncated.so": elf(image(types))[:-10],
    }
    for name, data in seeds.items():
        (OUT / name).write_bytes(data)


if __name__ == "__main__":
    main()
