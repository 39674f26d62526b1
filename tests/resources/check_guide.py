#!/usr/bin/env python3
"""Checks the user guide as the build lays it out in the program folder.

check_guide.py PROGRAM_FOLDER
    Finds the guide's main file through text 10156 of Pxvn.strings, then
    reads every page and style sheet it links: each must parse with every
    element closed in order, every local link and anchor must resolve, and
    nothing may reach outside (no URL with a scheme or host, no script).

check_guide.py --self-test
    Runs the checks over small broken guides and expects each fault to be
    reported, so a checker that passes everything cannot go unnoticed.
"""

import html.parser
import os
import re
import sys
import tempfile
import urllib.parse

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link",
        "meta", "source", "track", "wbr"}
LINK_ATTRS = {"href", "src", "srcset", "poster", "action", "data", "cite"}
CSS_URL = re.compile(r"""url\(\s*['"]?([^'")]*)['"]?\s*\)|@import\s+['"]([^'"]+)['"]""")


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.ids = set()
        self.links = []  # (line, url)
        self.problems = []

    def _where(self):
        return "line %d" % self.getpos()[0]

    def handle_starttag(self, tag, attrs):
        self._attrs(tag, attrs)
        if tag not in VOID:
            self.stack.append((tag, self._where()))

    def handle_startendtag(self, tag, attrs):
        self._attrs(tag, attrs)

    def _attrs(self, tag, attrs):
        if tag == "script":
            self.problems.append("%s: a script element" % self._where())
        for name, value in attrs:
            value = value or ""
            if name.startswith("on"):
                self.problems.append("%s: script in the attribute %s" % (self._where(), name))
            elif name in ("id", "name") and (tag != "meta" or name == "id"):
                if value in self.ids:
                    self.problems.append("%s: the id %r is used twice" % (self._where(), value))
                self.ids.add(value)
            elif name in LINK_ATTRS:
                urls = [u.split()[0] for u in value.split(",") if u.strip()] if name == "srcset" else [value]
                for url in urls:
                    self.links.append((self._where(), url))
            elif name == "style":
                for m in CSS_URL.finditer(value):
                    self.links.append((self._where(), m.group(1) or m.group(2)))

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.stack:
            self.problems.append("%s: </%s> closes nothing" % (self._where(), tag))
            return
        open_tag, opened = self.stack.pop()
        if open_tag != tag:
            self.problems.append("%s: </%s> closes <%s> of %s" % (self._where(), tag, open_tag, opened))

    def close(self):
        super().close()
        for tag, opened in self.stack:
            self.problems.append("<%s> of %s is never closed" % (tag, opened))


def remote(url):
    parts = urllib.parse.urlsplit(url)
    return bool(parts.scheme or parts.netloc or url.startswith("//"))


def check(main_path):
    """Returns the problems found, each naming its file."""
    problems = []
    pages = {}  # path -> Page, parsed on first need
    todo = [os.path.realpath(main_path)]
    seen = set()
    anchors = []  # (file, where, target file, fragment)

    def page_of(path):
        if path not in pages:
            page = Page()
            try:
                with open(path, encoding="utf-8") as f:
                    page.feed(f.read())
                page.close()
            except (OSError, UnicodeDecodeError) as e:
                page.problems.append("cannot be read as UTF-8 text (%s)" % e)
            pages[path] = page
        return pages[path]

    while todo:
        path = todo.pop()
        if path in seen:
            continue
        seen.add(path)
        name = os.path.basename(path)
        if path.endswith(".css"):
            own = []
            try:
                with open(path, encoding="utf-8") as f:
                    text = f.read()
            except (OSError, UnicodeDecodeError) as e:
                text = ""
                own.append("cannot be read as UTF-8 text (%s)" % e)
            links = [("line %d" % (text.count("\n", 0, m.start()) + 1), m.group(1) or m.group(2))
                     for m in CSS_URL.finditer(text)]
        else:
            page = page_of(path)
            links = page.links
            own = page.problems
        problems += ["%s: %s" % (name, p) for p in own]
        for where, url in links:
            if remote(url):
                problems.append("%s: %s: a remote address %s" % (name, where, url))
                continue
            parts = urllib.parse.urlsplit(url)
            target = path if not parts.path else os.path.realpath(
                os.path.join(os.path.dirname(path), urllib.parse.unquote(parts.path)))
            if not os.path.isfile(target):
                problems.append("%s: %s: the link %s names no file" % (name, where, url))
                continue
            if target.endswith((".html", ".htm", ".css")):
                todo.append(target)
            if parts.fragment:
                anchors.append((name, where, target, urllib.parse.unquote(parts.fragment)))
    for name, where, target, fragment in anchors:
        if not target.endswith((".html", ".htm")) or fragment not in page_of(target).ids:
            problems.append("%s: %s: no anchor #%s in %s" % (name, where, fragment, os.path.basename(target)))
    return problems


def guide_name(folder):
    try:
        with open(os.path.join(folder, "Pxvn.strings"), encoding="utf-8") as f:
            for line in f:
                number, _, text = line.rstrip("\n").partition("\t")
                if number == "10156":
                    return text
    except (OSError, UnicodeDecodeError):
        pass
    return ""


def check_folder(folder):
    name = guide_name(folder)
    if not name or "/" in name or "\\" in name or name.startswith("."):
        return ["Pxvn.strings: text 10156 is %r, not a file name in the program folder" % name]
    path = os.path.join(folder, name)
    if not os.path.isfile(path):
        return ["%s: the guide named by text 10156 is missing from %s" % (name, folder)]
    return check(path)


# Broken guides and the fault each must report (a part of the message).
SELF_TEST_CASES = [
    ("a good page", {"g.html": '<p id="a"><a href="#a">x</a><br><img src="g.css" alt=""></p>',
                     "g.css": "p { color: red }"}, None),
    ("a missing anchor", {"g.html": '<a href="#nowhere">x</a>'}, "no anchor #nowhere"),
    ("an anchor in another page", {"g.html": '<a href="h.html#b">x</a>', "h.html": '<p id="c"></p>'},
     "no anchor #b in h.html"),
    ("a missing file", {"g.html": '<a href="gone.html">x</a>'}, "names no file"),
    ("a remote link", {"g.html": '<a href="https://example.org/">x</a>'}, "a remote address"),
    ("a host-relative link", {"g.html": '<img src="//example.org/a.png" alt="">'}, "a remote address"),
    ("a remote style sheet import", {"g.html": '<link rel="stylesheet" href="g.css">',
                                     "g.css": '@import "http://example.org/x.css";'}, "a remote address"),
    ("a style sheet naming a missing picture", {"g.html": '<link rel="stylesheet" href="g.css">',
                                                "g.css": "body { background: url(bg.png) }"}, "names no file"),
    ("a script", {"g.html": "<script>alert(1)</script>"}, "a script element"),
    ("an event handler", {"g.html": '<p onclick="x()">x</p>'}, "script in the attribute onclick"),
    ("crossed elements", {"g.html": "<p><em>x</p></em>"}, "</p> closes <em>"),
    ("an element left open", {"g.html": "<div><p>x</p>"}, "<div> of line 1 is never closed"),
    ("an id used twice", {"g.html": '<p id="a"></p><p id="a"></p>'}, "the id 'a' is used twice"),
    ("a page that is not UTF-8", {"g.html": b"<p>caf\xe9</p>"}, "cannot be read as UTF-8"),
    ("no text table", {}, "text 10156 is ''"),
]


def self_test():
    failures = 0
    for title, files, expected in SELF_TEST_CASES:
        with tempfile.TemporaryDirectory() as folder:
            for name, text in files.items():
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(text if isinstance(text, bytes) else text.encode("utf-8"))
            if files:
                with open(os.path.join(folder, "Pxvn.strings"), "w", encoding="utf-8") as f:
                    f.write("10156\tg.html\n")
            problems = check_folder(folder)
        if expected is None and problems:
            print("FAIL %s: reported %s" % (title, problems))
            failures += 1
        elif expected is not None and not any(expected in p for p in problems):
            print("FAIL %s: expected %r, got %s" % (title, expected, problems))
            failures += 1
    print("%d of %d cases as expected" % (len(SELF_TEST_CASES) - failures, len(SELF_TEST_CASES)))
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    problems = check_folder(argv[1])
    for p in problems:
        print(p)
    if not problems:
        print("%s: every link and anchor resolves" % guide_name(argv[1]))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
