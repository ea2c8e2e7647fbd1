#!/usr/bin/env python3
"""Fails when a .cpp file declares a function that it does not define itself.

A function another file defines is declared in that file's header, and the
caller includes the header. Forward declarations of a file's own functions are
fine. Only namespace-scope declarations are looked at: inside a body, "T x(y);"
is an object more often than a function.
"""
import pathlib
import re
import sys

ROOTS = ["game", "toolkit", "platform", "frontend", "bench", "tests", "fuzz"]
NOT_A_TYPE = {"return", "else", "case", "delete", "throw", "new", "using", "typedef",
              "goto", "sizeof", "decltype", "static_assert", "operator"}
DECLARATION = re.compile(
    r"^(?:\[\[\w+\]\]\s*)?(?:(?:static|extern|inline|constexpr|friend)\s+)*"
    r"(?P<type>[A-Za-z_][\w:<>,]*(?:\s*[\*&]+\s*|\s+)(?:const\s*[\*&]*\s*)?)+?"
    r"(?P<name>[A-Za-z_]\w*)\s*\((?P<args>[^;{}]*)\)\s*(?:const\s*)?(?:noexcept\s*)?"
    r"(?:__attribute__\s*\(\(.*\)\)\s*)?;$", re.S)


def strip(text):
    """Comments, strings and character literals blanked, line breaks kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c == "'" and i > 0 and text[i - 1].isalnum() and text[i + 1:i + 2].isalnum():
            i += 1  # a digit separator: 1'000'000
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def top_level_statements(code):
    """(line, text) of each statement at namespace scope."""
    stack = []  # True for a namespace or extern "C" brace
    start, line = 0, 1
    statements = []
    for i, c in enumerate(code):
        if c == "{":
            head = code[start:i].strip()
            scope = re.match(r"^(?:inline\s+)?namespace\b|^extern\s*\"\"$", head) is not None
            stack.append(scope)
            if all(stack):
                start = i + 1
        elif c == "}":
            if stack:
                stack.pop()
            if all(stack):
                start = i + 1
        elif c == ";" and all(stack):
            text = code[start:i + 1]
            first = start + len(text) - len(text.lstrip())
            statements.append((code.count("\n", 0, first) + 1, text.strip()))
            start = i + 1
        elif c == "#" and all(stack) and code[start:i].strip() == "":
            j = code.find("\n", i)
            start = len(code) if j < 0 else j + 1
    return statements


def defines(code, name):
    """True when the code has a body for a function of this name."""
    for m in re.finditer(r"\b" + re.escape(name) + r"\s*\(", code):
        depth, j = 1, m.end()
        while j < len(code) and depth:
            depth += {"(": 1, ")": -1}.get(code[j], 0)
            j += 1
        rest = code[j:j + 200]
        if re.match(r"\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:->\s*[\w:<>\*&\s]+)?"
                    r"(?::[^;{]*)?\{", rest):
            return True
    return False


def check(path):
    code = strip(path.read_text(errors="replace"))
    problems = []
    for line, text in top_level_statements(code):
        m = DECLARATION.match(" ".join(text.split()))
        if not m or m.group("name") in NOT_A_TYPE:
            continue
        words = m.group("type").replace("*", " ").replace("&", " ").split()
        if not words or words[0] in NOT_A_TYPE or "=" in text.split("(")[0]:
            continue
        name = m.group("name")
        if not defines(code, name):
            problems.append(f"{path}:{line}: declares {name}(), which another file defines: "
                            f"include that file's header instead")
    return problems


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else ".")
    files = sorted(p for r in ROOTS for p in (root / r).rglob("*.cpp"))
    problems = [p for f in files for p in check(f)]
    for p in problems:
        print(p)
    print(f"check_decls: {len(files)} files, {len(problems)} stray declaration(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
