#!/usr/bin/env python3
"""Writes the hand-made seeds of the settings fuzz target into corpus/settings.

An input is a byte sequence read by settings_fuzzer.cpp: first the file the first store opens, then
calls, each a code byte (call number times two, plus the store slot) followed by the call's own bytes.
"""
import pathlib

CALLS = ["OpenKey", "OpenKeyWithCondition", "FindKey", "MoveKey", "SectionClear", "SectionDelete",
         "SectionCount", "WriteValue", "ReadValue", "WriteList", "ReadList", "Bookmark", "Flush", "Reload",
         "SetFileName", "NewStore", "ShareStore", "ReleaseStore", "SetKeyNode", "SetRoot", "ViewRead",
         "ViewWrite", "ViewEdit", "RectAndPoint", "Misc"]
KEYS = ["a", "A", "b", "Item", "item", "é", "É", "Files", "k1"]
VALUE_NAMES = ["v", "V", "w", "é", "É", "Name", "Item"]


def call(name, *arguments, slot=0):
    return bytes([CALLS.index(name) * 2 + slot, *arguments])


def path(*keys, relative=False, trailing=False, doubled=False):
    shape = int(relative) | int(trailing) << 1 | int(doubled) << 2 | len(keys) << 3
    return [shape, *(KEYS.index(key) for key in keys)]


def open_key(*keys, create=True, index=-1, slot=0, **shape):
    return call("OpenKey", *path(*keys, **shape), int(create), index + 1, slot=slot)


def write_string(name, value_index, slot=0):
    return call("WriteValue", VALUE_NAMES.index(name), 0, value_index, slot=slot)


def write_number(name, number_index, slot=0):
    return call("WriteValue", VALUE_NAMES.index(name), 1, number_index, slot=slot)


def read_value(name, kind, default_index=0, slot=0):
    return call("ReadValue", VALUE_NAMES.index(name), kind, default_index, slot=slot)


def verify(file=0):
    return call("Misc", 8, file)


SEEDS = {
    # Values written, flushed, reloaded and read back; a padded value comes back trimmed.
    "values-round-trip": [0, open_key("a", "b"), write_string("v", 2), write_number("w", 6),
                          call("WriteValue", VALUE_NAMES.index("Name"), 2, 1), call("Flush"), call("Reload"),
                          open_key("A", "b", create=False), read_value("V", 0), read_value("w", 1),
                          read_value("Name", 2), verify()],
    # Paths: relative, doubled and trailing backslashes, a missing key, FindKey stopping half-way.
    "paths": [0, open_key("a"), open_key("b", relative=True), open_key("a", "b", doubled=True, trailing=True),
              open_key("k1", create=False), call("FindKey", *path("a", "b", "Files")), call("SectionCount"),
              open_key("b", relative=True, create=False)],
    # Two stores on one document: keys on which the other stands are not freed.
    "shared-stores": [0, open_key("a", "b"), call("ShareStore", 1), open_key("a", slot=1),
                      call("SectionClear", slot=1), call("SectionDelete"), call("SectionDelete", slot=1),
                      call("Flush", slot=1), call("ReleaseStore", slot=1), verify()],
    # Lists with every kind of line break, a limit, and a reload.
    "lists": [0, open_key("a"), call("WriteList", 1, KEYS.index("Files"), 3, 0, 0, 1, 1, 2, 1, 0, 0),
              call("ReadList", 1, KEYS.index("Files")), call("WriteList", 1, KEYS.index("Files"), 2, 1, 0, 2, 0, 2),
              call("Flush"), call("Reload"), open_key("a"), call("ReadList", 1, KEYS.index("Files")), verify()],
    # Bookmarks of keys that move, are deleted, or belong to a document that was reloaded.
    "bookmarks": [0, open_key("a", "b"), call("Bookmark", 1), open_key("b"), call("Bookmark", 1),
                  call("Bookmark", 0, 1, 1, 0), call("SectionDelete"), call("Bookmark", 0, 1, 1, 1),
                  call("Reload"), call("Bookmark", 0, 1, 1, 0)],
    # File names: a folder made on flush, a file where that folder should be, a folder as a file name.
    "files": [2, open_key("a"), call("Flush"), call("SetFileName", 4), call("NewStore", 4, slot=1),
              call("SetFileName", 3), open_key("b"), call("Flush"), call("Misc", 4), verify(3)],
    # MoveKey between parents, onto itself and into its own subtree.
    "move-key": [0, open_key("a", "b"), write_string("v", 1), open_key("Files"),
                 call("MoveKey", *path("a", "b"), *path("Files", "k1")), call("MoveKey", *path("a"), *path("a")),
                 call("MoveKey", *path("a"), *path("a", "b", "Item")), verify()],
    # Enough children of one name for the store's index of names, then renames and deletes.
    "many-children": [0, *(open_key("Item", index=10) for _ in range(12)), open_key("item", create=False, index=3),
                      call("ViewEdit", KEYS.index("b"), 0, 0, 1), open_key("Item", index=5, create=False),
                      open_key("a"), call("SetKeyNode", 2), call("ViewEdit", KEYS.index("item"), 0, 0, 2),
                      call("FindKey", *path("b")), verify()],
    # Node views over the current key and the root: values, children, lists, attribute lists.
    "views": [0, open_key("a"), call("ViewEdit", KEYS.index("b"), 0, 0, 0), call("ViewWrite", 0, 0, 5),
              call("ViewRead", 1, 0, KEYS.index("A"), 0), call("SetKeyNode", 3, 0),
              call("ViewWrite", 0, 4), call("SetRoot", 0), open_key("k1"), call("ViewRead", 0, 0, 0, 0),
              call("Flush"), call("SetRoot", 2), verify()],
    # Tree edits through a node view: insert, swap, re-parent, a path found or made, values as text.
    "view-edits": [0, open_key("a", "b"), open_key("a"), call("ViewEdit", KEYS.index("Files"), 0, 0, 4),
                   call("ViewEdit", 0, 0, 1, 5), call("ViewEdit", 0, 1, 0, 6),
                   call("ViewEdit", KEYS.index("a"), 0, 0, 7, 1, KEYS.index("b")),
                   call("ViewWrite", 1, 3, 2, 2, 26), call("FindKey", *path("Files", "b", relative=True)),
                   call("Flush"), call("Reload"), verify()],
    # Rectangles and points, written and read, with values that do not read as numbers.
    "rect-and-point": [0, open_key("a"), call("RectAndPoint", 0, 1, 6, 1, 2, 3, 1),
                       call("RectAndPoint", 0, 1, 0, 0, 0, 0, 0), call("RectAndPoint", 1, 0, 4, 5, 1),
                       call("RectAndPoint", 1, 0, 0, 0, 0), write_string("w", 25),
                       call("RectAndPoint", 2, 0, 0, 0, 0)],
    # Conditions on the last segment, and keys made with the condition's value.
    "conditions": [0, open_key("a", "b"), write_string("v", 1),
                   call("OpenKeyWithCondition", *path("a", "b"), 1, 0, 0),
                   call("OpenKeyWithCondition", *path("a", "b"), 2, 0, 1),
                   call("OpenKeyWithCondition", *path("k1", relative=True), 5, 1, 1),
                   call("OpenKeyWithCondition", *path("Files"), 28, 1), verify()],
}

if __name__ == "__main__":
    folder = pathlib.Path(__file__).resolve().parent / "corpus" / "settings"
    folder.mkdir(parents=True, exist_ok=True)
    for name, parts in SEEDS.items():
        data = b"".join(bytes([part]) if isinstance(part, int) else bytes(part) for part in parts)
        (folder / name).write_bytes(data)
