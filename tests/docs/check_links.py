#!/usr/bin/env python3
"""Checks the relative links and images of Markdown files.

check_links.py [FILE.md...]   (README.md and docs/*.md by default)

Every link or image whose target is not an address (http:, mailto:, ...) must
name a file or folder that exists, relative to the Markdown file, and an
#anchor must name a heading of the Markdown file it points into, spelled as
GitHub spells heading anchors. Prints one line per fault and exits 1; prints
what it checked and exits 0 when every link resolves.
"""

import os
import re
import sys
import urllib.parse

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
# The target of an inline link or image: "](target)" or "](target "title")".
INLINE = re.compile(r"\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
DEFINITION = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
HTML = re.compile(r"<(?:a|img)\b[^>]*?\b(?:href|src)=\"([^\"]*)\"", re.IGNORECASE)
ADDRESS = re.compile(r"^(?:[A-Za-z][A-Za-z0-9+.-]*:|//)")


def text_lines(path):
    """The file's lines as (number, text), fenced and indented code left out."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    fence = None
    previous_blank = True
    in_indented = False
    for number, line in enumerate(lines, 1):
        match = FENCE.match(line)
        if fence:
            if match and match.group(1)[0] == fence[0] and len(match.group(1)) >= len(fence):
                fence = None
            continue
        if match:
            fence = match.group(1)
            continue
        blank = not line.strip()
        indented = line.startswith("    ") or line.startswith("\t")
        in_indented = indented and not blank and (previous_blank or in_indented)
        previous_blank = blank
        if not in_indented:
            yield number, line


def slug(heading):
    """The anchor GitHub gives a heading's text."""
    text = CODE_SPAN.sub(lambda m: m.group(2), heading)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = text.replace("**", "").replace("*", "")
    text = text.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


_anchors = {}


def anchors(path):
    if path not in _anchors:
        seen = {}
        found = set()
        for _, line in text_lines(path):
            match = HEADING.match(line)
            if not match:
                continue
            base = slug(match.group(2))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else f"{base}-{count}")
        _anchors[path] = found
    return _anchors[path]


def targets(path):
    for number, line in text_lines(path):
        line = CODE_SPAN.sub("", line)
        for pattern in (INLINE, DEFINITION, HTML):
            for match in pattern.finditer(line):
                yield number, match.group(1)


def check(path, shown):
    """The faults of one Markdown file, one line each, and how many links it has."""
    faults = []
    count = 0
    for number, target in targets(path):
        if ADDRESS.match(target):
            continue
        count += 1
        where = f"{shown}:{number}: {target}"
        if not target:
            faults.append(f"{where}: empty link target")
            continue
        file_part, _, anchor = target.partition("#")
        file_part = urllib.parse.unquote(file_part)
        destination = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
        if not os.path.exists(destination):
            faults.append(f"{where}: no such file {os.path.relpath(destination, REPO)}")
            continue
        if not anchor:
            continue
        if not destination.endswith(".md") or not os.path.isfile(destination):
            faults.append(f"{where}: an #anchor into {os.path.relpath(destination, REPO)}, which is not Markdown")
        elif urllib.parse.unquote(anchor) not in anchors(destination):
            faults.append(f"{where}: no heading #{anchor} in {os.path.relpath(destination, REPO)}")
    return faults, count


def main(arguments):
    if arguments:
        files = [(os.path.abspath(name), name) for name in arguments]
    else:
        docs = os.path.join(REPO, "docs")
        names = ["README.md"] + sorted(
            os.path.join("docs", name) for name in os.listdir(docs) if name.endswith(".md"))
        files = [(os.path.join(REPO, name), name) for name in names]
    faults = []
    links = 0
    for path, shown in files:
        if not os.path.isfile(path):
            faults.append(f"{shown}: no such Markdown file")
            continue
        found, count = check(path, shown)
        faults += found
        links += count
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        return 1
    print(f"docs: all {links} relative links and images of {len(files)} Markdown file(s) resolve")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
