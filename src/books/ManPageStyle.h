/*
 * Holds the stylesheet for the manual pages as one string constant, ready to be written into a
 * page. Colours are custom properties on :root and the rules below refer to those names, so a
 * colour is changed in one place per scheme. The dark block redefines the same nine names and has
 * to come after the light one, because both selectors weigh the same and the later wins. A name
 * left out of the dark block would keep its light value there.
 */
#pragma once

// The style of the manual pages: the colours, fonts and measures of the
// bundled reference (sites/html/style.css), light and dark, applied to the
// elements and classes of mandoc's HTML. Inside each page, so a page needs
// nothing else to be shown.

namespace morvex {

// A raw string: everything up to the closing delimiter is CSS as it stands, so a note inside it
// must be a CSS comment. The shared margin for p, lists, pre and table uses bare element names, so
// the more specific table.head keeps its own margin although it comes earlier. Long words break
// anywhere in running text, while pre restores normal wrapping and scrolls sideways, which keeps
// code lines whole. Being an inline constant, it is one object however many sources include the
// header.
inline constexpr char kManPageStyle[] = R"css(
:root { color-scheme: light dark; --fg: #1f2328; --bg: #ffffff; --muted: #5b6470; --border: #d8dde3;
  --accent: #0b5cad; --accent-visited: #6a3fa0; --code-bg: #f4f6f8; --tag: #8a2b06; --note-bg: #eef5fc; }
@media (prefers-color-scheme: dark) {
  :root { --fg: #e3e6ea; --bg: #17191c; --muted: #9aa3ad; --border: #353a41; --accent: #7ab8ff;
    --accent-visited: #c3a4f5; --code-bg: #22262b; --tag: #ffab85; --note-bg: #1b2836; }
}
html { -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }
body { margin: 0; color: var(--fg); background: var(--bg);
  font-family: system-ui, -apple-system, "Segoe UI", "Hiragino Sans", "BIZ UDPGothic", "Yu Gothic UI", Meiryo,
    "Noto Sans CJK JP", "IPAPGothic", sans-serif;
  font-size: 1rem; line-height: 1.75; overflow-wrap: anywhere; }
main { max-width: 50rem; margin: 0 auto; padding: 0.5rem 1.5rem 3rem; }
.page-header { padding: 0.6rem 1.5rem; border-bottom: 1px solid var(--border); color: var(--muted); font-size: 0.875rem; }
.page-header .category { color: var(--fg); }
.page-header .other-language { float: right; }
a { color: var(--accent); text-decoration-thickness: 1px; text-underline-offset: 0.15em; }
a:visited { color: var(--accent-visited); }
a:hover { text-decoration-thickness: 2px; }
.notice { padding: 0.6rem 1rem; border-left: 4px solid var(--accent); border-radius: 4px; background: var(--note-bg); }
table.head, table.foot { width: 100%; border-collapse: collapse; color: var(--muted); font-size: 0.875rem; margin: 0.75rem 0; }
table.head td, table.foot td { padding: 0; border: 0; }
td.head-vol, td.foot-os { text-align: center; }
td.head-rtitle, td.foot-os { text-align: right; }
td.foot-date { text-align: left; }
section.Sh > h1, h1.Sh { margin: 2rem 0 0.75rem; padding-bottom: 0.25rem; border-bottom: 1px solid var(--border);
  font-size: 1.25rem; line-height: 1.4; font-weight: 700; }
section.Ss > h2, h2.Ss { margin: 1.5rem 0 0.5rem; font-size: 1.05rem; line-height: 1.4; font-weight: 700; }
h1 a.permalink, h2 a.permalink { color: inherit; text-decoration: none; }
p, ul, ol, dl, pre, table { margin: 0 0 1rem; }
.Pp { margin: 0 0 1rem; }
pre, code, .Li, .Fl, .Cm, .Nm, .Fn, .Fd, .Ft, .Fa, .Va, .Dv, .Er, .Ev, .Ic, .In, .Lb {
  font-family: ui-monospace, SFMono-Regular, "Cascadia Mono", Consolas, Menlo, "BIZ UDGothic", "Noto Sans Mono CJK JP",
    "IPAGothic", monospace; font-size: 0.93em; }
pre { padding: 0.9rem 1rem; overflow-x: auto; border: 1px solid var(--border); border-radius: 6px;
  background: var(--code-bg); line-height: 1.55; overflow-wrap: normal; }
.Nm, .Fn, .Fd, .In { color: var(--tag); }
.Bd-indent { margin-left: 1.5rem; }
dl.Bl-tag > dt { margin-top: 0.75rem; font-weight: 600; }
dl.Bl-tag > dd { margin: 0.15rem 0 0 1.5rem; }
dl.Bl-tag > dd > p:last-child { margin-bottom: 0; }
.Bl-bullet, .Bl-dash, .Bl-enum { padding-left: 1.5rem; }
table.tbl, table.Bl-column { border-collapse: collapse; }
table.tbl td, table.tbl th { padding: 0.3rem 0.6rem; border: 1px solid var(--border); vertical-align: top; }
.Xr { white-space: nowrap; }
)css";

}  // namespace morvex
