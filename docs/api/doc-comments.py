#!/usr/bin/env python3
"""Doxygen input filter: reads our headers' plain comments as documentation.

The headers document their declarations with ordinary "//" comments. This filter hands Doxygen a copy
in which
  - the comment at the top of a file becomes the file's documentation;
  - a comment block on lines of its own documents the declaration that follows it;
  - a trailing comment after a declaration ending in ";" or "," documents that declaration;
  - a "// ---- Title ----" line opens a named member group, with the comment lines right after it as
    the group's note; the group ends before the next title, type, access specifier or the end of its
    scope;
  - characters that Doxygen reads as commands or markup (\\ @ & < > # %) are escaped, so comment text
    shows as written.
Comments inside function bodies become documentation too, and Doxygen drops them (HIDE_IN_BODY_DOCS).
The line count never changes, so warnings name the real lines.

    doc-comments.py HEADER
"""
import re
import sys

COMMENT_LINE = re.compile(r"^(\s*)//(?![/!])\s?(.*)$")
TRAILING_COMMENT = re.compile(r"^(\s*\S.*?[;,])(\s+)//(?![/!<])\s?(.*)$")
GROUP_TITLE = re.compile(r"^(\s*)// -{2,} (.+?) -{2,}\s*$")
ACCESS_SPECIFIER = re.compile(r"^\s*(public|protected|private)\s*:")
TOOL_DIRECTIVE = re.compile(r"\b(NOLINT\w*|clang-format|IWYU)\b")
LITERAL = re.compile(r'"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'')
VERBATIM_SPAN = re.compile(r'(`[^`]*`|"[^"]*")')
SPECIAL = re.compile(r"([\\@&<>#%])")
TEMPLATE_HEAD = re.compile(r"^\s*template\s*<.*>\s*$")
TYPE_HEAD = re.compile(r"^\s*(template\s*<.*>\s*)?(class|struct|union|enum)\b")
FORWARD_DECLARATION = re.compile(r"^\s*(class|struct|union|enum(\s+class)?)\s+[\w:]+\s*(:\s*[\w:]+\s*)?;")


def escape(text):
    # Doxygen shows code spans and double-quoted text as written: only the rest needs escapes.
    parts = VERBATIM_SPAN.split(text)
    parts[::2] = [SPECIAL.sub(r"\\\1", part) for part in parts[::2]]
    return "".join(parts)


def brace_change(code):
    code = LITERAL.sub('""', code).split("//", 1)[0]
    return code.count("{") - code.count("}")


class Filter:
    """Rewrites a header line by line; output line i stands for input line i."""

    def __init__(self):
        self.depth = 0
        self.group_depth = None  # the scope depth of the open member group, if any
        self.group_indent = ""
        self.in_file_comment = True
        self.in_group_note = False
        self.out = []

    def leading_comments_start(self):
        """Where the comment lines and template head just above the current line begin."""
        index = len(self.out)
        while index > 0:
            above = self.out[index - 1]
            if not (above.lstrip().startswith("//") or TEMPLATE_HEAD.match(above)):
                break
            index -= 1
        return index

    def ends_group(self, text):
        if COMMENT_LINE.match(text):
            return False
        if self.depth + brace_change(text) < self.group_depth:
            return True
        return self.depth == self.group_depth and bool(ACCESS_SPECIFIER.match(text) or TYPE_HEAD.match(text))

    def close_group_before(self, index):
        """Ends the open group just before output line index, on the line above it where that line
        holds no comment: Doxygen joins /// lines into one block only when they line up."""
        self.group_depth = None
        above = index - 1
        if above >= 0 and "//" not in self.out[above]:
            self.out[above] = self.out[above] + " /** @} */" if self.out[above].strip() else "/** @} */"
            return False
        if index < len(self.out):
            self.out[index] = "/** @} */ " + self.out[index]
            return False
        return True  # the current line takes it

    def line(self, text, plain=False):
        # A group holds the functions and variables after its title: it ends before the next type (with
        # the comments that lead up to it), access specifier, title or the end of its scope.
        close_here = False
        if self.group_depth is not None and (GROUP_TITLE.match(text) or self.ends_group(text)):
            start = self.leading_comments_start() if TYPE_HEAD.match(text) else len(self.out)
            close_here = self.close_group_before(start)
        self.convert(text, plain)
        if close_here:
            self.out[-1] = "/** @} */ " + self.out[-1]

    def convert(self, text, plain):
        self.depth += brace_change(text)
        if plain:
            self.out.append(text)
            return
        comment = COMMENT_LINE.match(text)
        if self.in_file_comment:
            if comment:
                # \\file ends the first line: on a line of its own it would shift every line after it.
                end = " \\file" if not self.out else ""
                self.out.append("/// " + escape(comment.group(2)) + end)
                return
            self.in_file_comment = False
        if self.in_group_note:
            if comment:
                self.out.append(comment.group(1) + "/// " + escape(comment.group(2)))
                return
            self.in_group_note = False
            self.out.append(self.group_indent + "/** @{ */ " + text.lstrip())
            return
        title = GROUP_TITLE.match(text)
        if title:
            self.group_indent = title.group(1)
            self.out.append(self.group_indent + "/// \\name " + escape(title.group(2)))
            self.group_depth = self.depth
            self.in_group_note = True
            return
        if comment and not TOOL_DIRECTIVE.search(text):
            self.out.append(comment.group(1) + "/// " + escape(comment.group(2)))
            return
        trailing = TRAILING_COMMENT.match(text)
        if trailing and not TOOL_DIRECTIVE.search(text):
            self.out.append(trailing.group(1) + trailing.group(2) + "///< " + escape(trailing.group(3)))
            return
        self.out.append(text)

    def result(self):
        if self.group_depth is not None:
            self.out.append("/** @} */")
        return "\n".join(self.out) + "\n"


def notes_on_forward_declarations(lines):
    """The comment lines just above forward declarations: notes for the header's reader, which Doxygen
    would otherwise take as the documentation of the class itself."""
    notes = set()
    block = []
    for number, text in enumerate(lines):
        if COMMENT_LINE.match(text):
            block.append(number)
            continue
        following = text
        if TEMPLATE_HEAD.match(text) and number + 1 < len(lines):
            following = lines[number + 1]
        if block and FORWARD_DECLARATION.match(following):
            notes.update(block)
        block = []
    return notes


def main():
    with open(sys.argv[1], encoding="utf-8") as header:
        lines = header.read().splitlines()
    notes = notes_on_forward_declarations(lines)
    doc = Filter()
    for number, text in enumerate(lines):
        doc.line(text, plain=number in notes)
    sys.stdout.write(doc.result())


if __name__ == "__main__":
    main()
