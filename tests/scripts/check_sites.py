#!/usr/bin/env python3
"""Checks the documentation sites bundled with the viewer.

Usage: check_sites.py SITES_DIR

SITES_DIR is the folder whose contents are copied beside the program: the
site list files (*.lst) and the pages of the local sites. The checker looks at

  * every site list file: UTF-8 without byte-order mark, LF line ends, a
    header of three "|"-separated fields, categories at level 0 and entries
    indented by one space, each entry name unique in its list;
  * every list with a local (relative) base address: each entry path and the
    home address name an existing file;
  * html.lst against mdn-ja.lst: the same outline, category for category and
    entry name for entry name, so that switching sites keeps every entry;
  * every HTML page under SITES_DIR: start and end tags balance, no stray end
    tags, no duplicate ids, a non-empty <title>; each relative href/src names
    an existing file and each #fragment an existing id; every page is
    reachable from a list or from another page;
  * the wording of every page: each content category has one Japanese name
    (GLOSSARY below), and a page that uses another spelling fails;
  * every element page of html.lst (an entry whose name is a tag name): a
    summary box (<dl class="summary-box">) between the <h1> and the first
    <h2>, with every field of SUMMARY_FIELDS present, in order and filled,
    its categories named with glossary terms and its DOM interface an
    interface name.

Problems are printed as FILE:LINE: message. The closing line counts the
checked units (one per list file, one per page, one for the list comparison)
as "N passed, M failed"; the exit code is 1 when anything failed.
Only the standard library is used, so the check runs wherever CMake finds a
Python interpreter.
"""

import os
import re
import sys
from html.parser import HTMLParser
from urllib.parse import unquote, urlsplit

# Elements that never take an end tag, including the obsolete ones that
# parsers still treat as void.
VOID_ELEMENTS = frozenset(
    "area base br col embed hr img input link meta source track wbr "
    "basefont bgsound frame keygen param".split()
)

# Attributes whose value is an address the viewer's browser would load.
LINK_ATTRIBUTES = frozenset(["href", "src"])

# The two lists describe the same elements, once offline and once online.
PAIRED_LISTS = ("html.lst", "mdn-ja.lst")

# One Japanese name per content category. Readers look a term up on the
# contents page, so a second spelling of the same category reads as a
# different thing. Each canonical term maps to the spellings that must not
# appear in any page.
GLOSSARY = {
    "メタデータコンテンツ": ["メタ情報コンテンツ"],
    "フローコンテンツ": ["フロー・コンテンツ", "フロー内容"],
    "セクショニングコンテンツ": ["区分コンテンツ", "セクションコンテンツ",
                            "セクショニング・コンテンツ", "章立てコンテンツ"],
    "見出しコンテンツ": ["ヘディングコンテンツ", "ヘッディングコンテンツ"],
    "フレージングコンテンツ": ["記述コンテンツ", "フレーズコンテンツ", "句コンテンツ",
                          "語句コンテンツ", "フレージング・コンテンツ"],
    "埋め込みコンテンツ": ["埋込みコンテンツ", "埋込コンテンツ", "組み込みコンテンツ",
                       "エンベッドコンテンツ", "エンベデッドコンテンツ"],
    "対話的コンテンツ": ["対話型コンテンツ", "インタラクティブコンテンツ",
                      "双方向コンテンツ"],
    "知覚可能コンテンツ": ["パルパブルコンテンツ", "明白なコンテンツ", "可視コンテンツ"],
    "スクリプト支援要素": ["スクリプトサポート要素", "スクリプト対応要素"],
    "フォーム関連要素": ["フォーム関連コンテンツ", "フォーム関係要素"],
    "ラベル付け可能要素": ["ラベル付与可能要素", "ラベル可能要素"],
    "透過的": ["透明なコンテンツモデル", "透明な内容モデル", "トランスペアレント"],
    "内容モデル": ["コンテンツモデル"],
}

# The list whose element pages carry a summary box, and the box's fields in
# the order they appear. The last field is optional: support data is only
# written where a data set was checked.
SUMMARY_LIST = "html.lst"
SUMMARY_FIELDS = ("コンテンツカテゴリー", "置ける内容", "置ける場所", "タグの省略",
                  "暗黙の ARIA ロール", "指定できるロール", "DOM インターフェース")
OPTIONAL_SUMMARY_FIELDS = ("ブラウザー対応",)
# Texts that stand for a value nobody filled in.
PLACEHOLDERS = frozenset(["", "-", "—", "?", "？", "TODO", "未確認", "不明"])


class Report:
    """Collects problems per checked unit."""

    def __init__(self, root):
        self.root = root
        self.units = {}

    def unit(self, name):
        self.units.setdefault(name, [])

    def problem(self, unit, path, line, message):
        self.units.setdefault(unit, [])
        where = os.path.relpath(path, self.root)
        if line:
            where += ":%d" % line
        self.units[unit].append((line, "%s: %s" % (where, message)))

    def finish(self):
        failed = 0
        for unit, problems in self.units.items():
            if problems:
                failed += 1
                for _, text in sorted(problems, key=lambda item: item[0]):
                    print(text)
        passed = len(self.units) - failed
        print("%d passed, %d failed" % (passed, failed))
        return 1 if failed else 0


class SiteList:
    """One parsed site list file."""

    def __init__(self, path):
        self.path = path
        self.caption = self.home = self.base = None
        # (line number, category text or None, entry name or None, entry path)
        self.lines = []


def read_site_list(path, report):
    unit = os.path.basename(path)
    report.unit(unit)
    site = SiteList(path)
    with open(path, "rb") as stream:
        data = stream.read()
    if data.startswith(b"\xef\xbb\xbf"):
        report.problem(unit, path, 1, "starts with a byte-order mark")
        data = data[3:]
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        line = data[: error.start].count(b"\n") + 1
        report.problem(unit, path, line, "not valid UTF-8")
        return site
    if "\r" in text:
        line = text[: text.index("\r")].count("\n") + 1
        report.problem(unit, path, line, "CR byte: lines must end in LF only")
        text = text.replace("\r\n", "\n").replace("\r", "\n")
    if "\0" in text:
        line = text[: text.index("\0")].count("\n") + 1
        report.problem(unit, path, line, "NUL byte ends the list early")
    if not text:
        report.problem(unit, path, 1, "empty file")
        return site
    if not text.endswith("\n"):
        report.problem(unit, path, text.count("\n") + 1, "last line has no LF")
    lines = text.split("\n")
    if lines[-1] == "":
        lines.pop()

    fields = lines[0].split("|")
    if len(fields) != 3 or not all(fields):
        report.problem(unit, path, 1,
                       "header needs three non-empty fields caption|home|base")
    else:
        site.caption, site.home, site.base = fields

    category_seen = False
    seen_names = {}
    for number, line in enumerate(lines[1:], start=2):
        indent = len(line) - len(line.lstrip(" \t"))
        body = line[indent:]
        if "\t" in line[:indent]:
            report.problem(unit, path, number, "tab in indentation")
        if not body:
            report.problem(unit, path, number, "empty outline line")
            continue
        if "=" in body:
            name, _, target = body.partition("=")
            if indent != 1:
                report.problem(unit, path, number,
                               "entry must be indented by exactly one space")
            if not category_seen:
                report.problem(unit, path, number, "entry before any category")
            if not name or name != name.strip():
                report.problem(unit, path, number, "bad entry name %r" % name)
            if name != name.lower():
                report.problem(unit, path, number,
                               "entry name %r is not lower case" % name)
            # The viewer looks names up without regard to case, so a second
            # entry of the same name would hide the first.
            key = name.upper()
            if key in seen_names:
                report.problem(unit, path, number,
                               "entry %r already on line %d"
                               % (name, seen_names[key]))
            else:
                seen_names[key] = number
            site.lines.append((number, None, name, target))
        else:
            if indent != 0:
                report.problem(unit, path, number,
                               "category must not be indented")
            category_seen = True
            site.lines.append((number, body, None, None))
    return site


def is_remote(address):
    return urlsplit(address).scheme.lower() in ("http", "https")


def check_local_site(site, sites_dir, report, referenced, anchors):
    """Entry paths and the home address of a list that points into SITES_DIR."""
    unit = os.path.basename(site.path)
    if site.base is None or is_remote(site.base):
        return
    if urlsplit(site.base).scheme:
        report.problem(unit, site.path, 1,
                       "base address %r is neither relative nor http(s)"
                       % site.base)
        return
    base_dir = os.path.join(sites_dir, unquote(site.base))
    targets = [(1, sites_dir, site.home, "home address")]
    targets += [(number, base_dir, target, "entry %r" % name)
                for number, _, name, target in site.lines if name is not None]
    for number, folder, address, what in targets:
        if is_remote(address):
            continue
        file_part = urlsplit(address).path
        resolved = os.path.normpath(os.path.join(folder, unquote(file_part)))
        if not file_part or not os.path.isfile(resolved):
            report.problem(unit, site.path, number,
                           "%s: %r names no file" % (what, address))
        else:
            referenced.add(resolved)
            fragment = urlsplit(address).fragment
            if fragment:
                anchors.append((unit, site.path, number, address, resolved,
                                unquote(fragment)))


def compare_paired_lists(lists, sites_dir, report):
    unit = "%s = %s" % PAIRED_LISTS
    report.unit(unit)
    first, second = (lists.get(name) for name in PAIRED_LISTS)
    for name, site in zip(PAIRED_LISTS, (first, second)):
        if site is None:
            report.problem(unit, os.path.join(sites_dir, name), 0, "missing")
    if first is None or second is None:
        return

    def outline(site):
        return [(category, name) for _, category, name, _ in site.lines]

    one, other = outline(first), outline(second)
    for index in range(max(len(one), len(other))):
        a = one[index] if index < len(one) else None
        b = other[index] if index < len(other) else None
        if a != b:
            number = (second.lines[index][0] if index < len(other)
                      else len(other) + 2)
            report.problem(unit, second.path, number,
                           "outline differs from %s: %s expected, %s found"
                           % (PAIRED_LISTS[0], describe(a), describe(b)))
            # One difference shifts everything after it; the first is enough.
            return


def describe(line):
    if line is None:
        return "end of list"
    category, name = line
    return "category %r" % category if category is not None else "entry %r" % name


class PageParser(HTMLParser):
    """Records what the checks need while tracking the open elements."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []  # (tag, line)
        self.ids = {}  # id -> first line
        self.duplicate_ids = []  # (id, line, first line)
        self.links = []  # (address, line)
        self.structure = []  # (line, message)
        self.title_parts = []
        self.title_count = 0
        self.in_title = False
        self.texts = []  # (line, text) outside script and style
        self.skip_text = 0
        self.seen_h1 = self.seen_h2 = False
        self.boxes = []  # summary boxes: dict(line, after_h1, before_h2, rows)
        self.box = None  # the box being read
        self.cell = None  # the dt or dd being read: [kind, line, text, codes]
        self.code_text = None

    def handle_starttag(self, tag, attrs):
        self._start(tag, attrs)
        if tag not in VOID_ELEMENTS:
            self.stack.append((tag, self.getpos()[0]))
            if tag == "title":
                self.title_count += 1
                self.in_title = True

    def handle_startendtag(self, tag, attrs):
        self._start(tag, attrs)
        if tag not in VOID_ELEMENTS:
            # "<div/>" does not close the element in HTML; the slash is ignored.
            self.structure.append(
                (self.getpos()[0], "<%s/> is not a void element" % tag))
            self.stack.append((tag, self.getpos()[0]))

    def _start(self, tag, attrs):
        line = self.getpos()[0]
        if tag in ("script", "style"):
            self.skip_text += 1
        elif tag == "h2":
            self.seen_h2 = True
        elif tag == "dl" and "summary-box" in (dict(attrs).get("class") or "").split():
            self.box = dict(line=line, after_h1=self.seen_h1,
                            before_h2=not self.seen_h2, rows=[])
            self.boxes.append(self.box)
        elif self.box is not None and tag in ("dt", "dd"):
            self.cell = [tag, line, [], []]
            self.box["rows"].append(self.cell)
        elif self.cell is not None and tag == "code":
            self.code_text = []
        for name, value in attrs:
            if name == "id":
                if value in self.ids:
                    self.duplicate_ids.append((value, line, self.ids[value]))
                else:
                    self.ids[value] = line
            elif name in LINK_ATTRIBUTES and value is not None:
                self.links.append((value, line))

    def handle_endtag(self, tag):
        line = self.getpos()[0]
        if tag == "title":
            self.in_title = False
        elif tag in ("script", "style") and self.skip_text:
            self.skip_text -= 1
        elif tag == "h1":
            self.seen_h1 = True
        elif tag == "dl":
            self.box = self.cell = None
        elif tag in ("dt", "dd"):
            self.cell = None
        elif tag == "code" and self.code_text is not None:
            if self.cell is not None:
                self.cell[3].append("".join(self.code_text))
            self.code_text = None
        if tag in VOID_ELEMENTS:
            self.structure.append((line, "end tag </%s> of a void element" % tag))
            return
        open_tags = [name for name, _ in self.stack]
        if tag not in open_tags:
            self.structure.append((line, "stray end tag </%s>" % tag))
            return
        while self.stack:
            name, opened = self.stack.pop()
            if name == tag:
                break
            self.structure.append(
                (opened, "<%s> not closed before </%s> on line %d"
                 % (name, tag, line)))

    def handle_data(self, data):
        if self.in_title:
            self.title_parts.append(data)
        if not self.skip_text:
            self.texts.append((self.getpos()[0], data))
        if self.cell is not None:
            self.cell[2].append(data)
        if self.code_text is not None:
            self.code_text.append(data)

    def close(self):
        super().close()
        for name, opened in reversed(self.stack):
            self.structure.append((opened, "<%s> never closed" % name))
        self.stack = []


def parse_page(path, report, unit):
    with open(path, "rb") as stream:
        data = stream.read()
    try:
        text = data.decode("utf-8-sig")
    except UnicodeDecodeError as error:
        line = data[: error.start].count(b"\n") + 1
        report.problem(unit, path, line, "not valid UTF-8")
        text = data.decode("utf-8", errors="replace")
    parser = PageParser()
    parser.feed(text)
    parser.close()
    for line, message in parser.structure:
        report.problem(unit, path, line, message)
    for value, line, first in parser.duplicate_ids:
        report.problem(unit, path, line,
                       "duplicate id %r (first on line %d)" % (value, first))
    if parser.title_count == 0:
        report.problem(unit, path, 1, "no <title>")
    elif not "".join(parser.title_parts).strip():
        report.problem(unit, path, 1, "empty <title>")
    return parser


def check_wording(path, unit, parser, report):
    """Every content category keeps the one name GLOSSARY gives it."""
    for line, text in parser.texts:
        for canonical, variants in GLOSSARY.items():
            for variant in variants:
                start = text.find(variant)
                while start >= 0:
                    report.problem(unit, path, line + text.count("\n", 0, start),
                                   "%r: this reference calls it %r"
                                   % (variant, canonical))
                    start = text.find(variant, start + 1)


def split_top_level(text, separator="、"):
    """Splits at separators outside full-width parentheses."""
    items, depth, current = [], 0, []
    for char in text:
        if char == "（":
            depth += 1
        elif char == "）":
            depth = max(0, depth - 1)
        if char == separator and depth == 0:
            items.append("".join(current).strip())
            current = []
        else:
            current.append(char)
    items.append("".join(current).strip())
    return items


def summary_fields(box, problem):
    """Pairs each dt of the box with its dd: (label, line, value text, codes)."""
    fields = []
    pending = None  # (label, line) of a dt waiting for its dd
    for kind, line, parts, codes in box["rows"]:
        text = " ".join("".join(parts).split())
        if kind == "dt":
            if pending is not None:
                problem(pending[1], "summary field %r has no value" % pending[0])
            pending = (text, line)
        elif pending is None:
            problem(line, "summary value without a field name")
        else:
            fields.append((pending[0], pending[1], text, codes))
            pending = None
    if pending is not None:
        problem(pending[1], "summary field %r has no value" % pending[0])
    return fields


def check_summary_value(label, line, value, codes, problem):
    if value in PLACEHOLDERS:
        problem(line, "summary field %r is not filled in" % label)
    if label == "コンテンツカテゴリー":
        for item in split_top_level(value):
            if not item.startswith(tuple(GLOSSARY) + ("なし",)):
                problem(line, "category %r is not a glossary term" % item)
    if label == "DOM インターフェース" and not any(
            re.fullmatch(r"[A-Z][A-Za-z]*Element", code) for code in codes):
        problem(line, "DOM interface %r names no interface in <code>" % value)


def check_summary_box(path, unit, parser, report):
    """The element page's summary box: in place, complete and filled."""
    def problem(line, message):
        report.problem(unit, path, line, message)

    if not parser.boxes:
        problem(1, "element page without a summary box (<dl class=\"summary-box\">)")
        return
    box = parser.boxes[0]
    if len(parser.boxes) > 1:
        problem(parser.boxes[1]["line"],
                "second summary box (first on line %d)" % box["line"])
    if not box["after_h1"] or not box["before_h2"]:
        problem(box["line"],
                "summary box must come after the <h1> and before the first <h2>")

    fields = summary_fields(box, problem)
    labels = [label for label, _, _, _ in fields]
    known = SUMMARY_FIELDS + OPTIONAL_SUMMARY_FIELDS
    for label, line, value, codes in fields:
        if label not in known:
            problem(line, "unknown summary field %r" % label)
        elif labels.count(label) > 1:
            problem(line, "summary field %r twice" % label)
        check_summary_value(label, line, value, codes, problem)
    for label in SUMMARY_FIELDS:
        if label not in labels:
            problem(box["line"], "summary box lacks the field %r" % label)
    order = [label for label in labels if label in known]
    if order != [label for label in known if label in order] \
            and len(set(order)) == len(order):
        problem(box["line"], "summary fields out of order: %s" % "、".join(order))


def element_pages(site, sites_dir):
    """Pages that the list's tag-name entries lead to."""
    base_dir = os.path.join(sites_dir, unquote(site.base or ""))
    found = {}
    for _, _, name, target in site.lines:
        if name is None or not re.fullmatch(r"[a-z][a-z0-9]*", name):
            continue
        file_part = urlsplit(target).path
        if file_part and not is_remote(target):
            found[os.path.normpath(os.path.join(base_dir, unquote(file_part)))] = name
    return found


def check_pages(sites_dir, report, referenced, anchors, summary_pages):
    pages = {}
    for folder, _, files in os.walk(sites_dir):
        for name in sorted(files):
            if name.lower().endswith((".html", ".htm")):
                path = os.path.normpath(os.path.join(folder, name))
                unit = os.path.relpath(path, sites_dir)
                report.unit(unit)
                pages[path] = parse_page(path, report, unit)
                check_wording(path, unit, pages[path], report)
                if path in summary_pages:
                    check_summary_box(path, unit, pages[path], report)

    root = os.path.normpath(sites_dir)
    links_from = {}
    for path, parser in pages.items():
        unit = os.path.relpath(path, sites_dir)
        links_from[path] = []
        for address, line in parser.links:
            parts = urlsplit(address)
            if parts.scheme or parts.netloc:
                if parts.scheme.lower() not in ("http", "https"):
                    report.problem(unit, path, line,
                                   "link %r: only relative or http(s) "
                                   "addresses work offline" % address)
                continue
            if parts.path:
                target = os.path.normpath(
                    os.path.join(os.path.dirname(path), unquote(parts.path)))
            else:
                target = path
            if os.path.commonpath([root, target]) != root:
                report.problem(unit, path, line,
                               "link %r leaves the sites folder" % address)
                continue
            if not os.path.isfile(target):
                report.problem(unit, path, line,
                               "link %r names no file" % address)
                continue
            links_from[path].append(target)
            if parts.fragment:
                fragment = unquote(parts.fragment)
                if target not in pages:
                    report.problem(unit, path, line,
                                   "link %r: #fragment into a non-HTML file"
                                   % address)
                elif fragment not in pages[target].ids:
                    report.problem(unit, path, line,
                                   "link %r: no id %r in %s"
                                   % (address, fragment,
                                      os.path.relpath(target, sites_dir)))

    for unit, path, line, address, target, fragment in anchors:
        if target not in pages:
            report.problem(unit, path, line,
                           "%r: #fragment into a non-HTML file" % address)
        elif fragment not in pages[target].ids:
            report.problem(unit, path, line,
                           "%r: no id %r in %s"
                           % (address, fragment,
                              os.path.relpath(target, sites_dir)))

    # A page nobody links to can only be found by typing its address.
    reached = set()
    pending = [page for page in referenced if page in pages]
    while pending:
        page = pending.pop()
        if page in reached:
            continue
        reached.add(page)
        pending.extend(t for t in links_from.get(page, []) if t in pages)
    for path in sorted(set(pages) - reached):
        report.problem(os.path.relpath(path, sites_dir), path, 1,
                       "not reachable from any site list or linked page")


def main(argv):
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        sys.stderr.write("usage: check_sites.py SITES_DIR\n")
        return 2
    sites_dir = os.path.abspath(argv[1])
    report = Report(sites_dir)

    lists = {}
    referenced = set()
    anchors = []  # list entries with a #fragment, checked once pages are read
    for name in sorted(os.listdir(sites_dir)):
        path = os.path.join(sites_dir, name)
        if name.lower().endswith(".lst") and os.path.isfile(path):
            site = read_site_list(path, report)
            lists[name] = site
            check_local_site(site, sites_dir, report, referenced, anchors)
    compare_paired_lists(lists, sites_dir, report)
    summary_pages = {}
    if SUMMARY_LIST in lists and lists[SUMMARY_LIST].base is not None \
            and not is_remote(lists[SUMMARY_LIST].base):
        summary_pages = element_pages(lists[SUMMARY_LIST], sites_dir)
    check_pages(sites_dir, report, referenced, anchors, summary_pages)
    return report.finish()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
