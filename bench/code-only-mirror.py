#!/usr/bin/env python3
"""Writes a copy of a source tree with comments and string literals blanked, for grep -w.

    code-only-mirror.py <tree> <mirror>

Python files are blanked by Python's own tokenizer (COMMENT and STRING tokens); C and C++ files
(.c, .h, .cc, .cpp, .hpp) by a small lexer of //, /* */, "..." and '...'. Every blanked character
becomes a space and every line feed stays, so line numbers are those of the tree. Other files are
not copied. The code-usage benchmark greps the mirror as the reference of what code uses a name.
"""
import argparse
import io
import os
import tokenize

C_SUFFIXES = (".c", ".h", ".cc", ".cpp", ".hpp")


def blank(text):
    return "".join("\n" if c == "\n" else " " for c in text)


def python_code(source):
    starts = [0]
    for line in io.StringIO(source, newline=""):
        starts.append(starts[-1] + len(line))
    out = list(source)
    try:
        for token in tokenize.generate_tokens(io.StringIO(source).readline):
            if token.type not in (tokenize.COMMENT, tokenize.STRING):
                continue
            (row, col), (end_row, end_col) = token.start, token.end
            begin, end = starts[row - 1] + col, starts[end_row - 1] + end_col
            out[begin:end] = blank(source[begin:end])
    except (tokenize.TokenError, IndentationError, SyntaxError):
        pass  # what was read so far is blanked; the rest stays as written
    return "".join(out)


def c_code(source):
    out, i, n = [], 0, len(source)
    while i < n:
        two = source[i:i + 2]
        if two == "//":
            end = source.find("\n", i)
            end = n if end < 0 else end
        elif two == "/*":
            end = source.find("*/", i + 2)
            end = n if end < 0 else end + 2
        elif source[i] in "\"'":
            quote, end = source[i], i + 1
            while end < n and source[end] != quote and source[end] != "\n":
                end += 2 if source[end] == "\\" else 1
            end = min(n, end + 1)
        else:
            out.append(source[i])
            i += 1
            continue
        out.append(blank(source[i:end]))
        i = end
    return "".join(out)


def main(tree, mirror):
    for folder, _, names in os.walk(tree):
        for name in names:
            path = os.path.join(folder, name)
            if name.endswith(".py"):
                convert = python_code
            elif name.endswith(C_SUFFIXES):
                convert = c_code
            else:
                continue
            with open(path, encoding="utf-8", errors="replace", newline="") as file:
                source = file.read().replace("\r\n", "\n").replace("\r", "\n")
            target = os.path.join(mirror, os.path.relpath(path, tree))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "w", encoding="utf-8", newline="") as file:
                file.write(convert(source))


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("tree")
    parser.add_argument("mirror")
    options = parser.parse_args()
    main(options.tree, options.mirror)
