#include "ConfinedPageGuard.h"

#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "LocalFileScheme.h"

namespace morvex {

namespace {

// Runs in every document the engine loads, before its scripts. `%1` is the
// list of the confined schemes' protocols ("qthelp:", …); a document of an
// opaque origin (a page of a scheme of paths, a sandboxed frame) counts as
// confined.
//
// The engine injects nothing into a window that commits no load of its own:
// a frame a script makes (about:blank, or one still on its way to a
// javascript: address) and a window.open() window, which exists before the
// new-window request is refused. Such a window shares its opener's origin
// and is only reached from it, so the guard follows every way in before the
// page's next statement runs:
// - reads: contentWindow/contentDocument, window.open();
// - frames[i], which no script can wrap: every frame of the window is
//   guarded after each insertion, whether by a script (the insertion
//   methods, DOMNodeInserted), by the parser (a mutation observer, which
//   runs before the next task and so before a javascript: address), or by
//   the frame's own synchronous load event;
// - shadow trees, which the document's listeners do not see, are watched
//   from their creation.
// document.open() and write() drop the document's listeners, so they put
// the watch back. A window already guarded is known by a mark, not by
// identity: a frame's window object stays the same across its documents.
constexpr char kGuard[] = R"((() => {
  const confined = %1;
  const origin = String(self.origin);
  if (!(confined.includes(location.protocol) || origin === 'null' ||
        confined.some(p => origin.startsWith(p)))) return;
  const mark = Symbol();
  const owners = ['HTMLIFrameElement', 'HTMLFrameElement', 'HTMLObjectElement'];
  const reads = ['contentWindow', 'contentDocument'];
  const windowOf = (found) => { try { return found.defaultView || found; } catch (e) { return found; } };
  const rescan = (win) => {
    try { for (let i = 0; i < win.length; ++i) guard(win[i]); } catch (e) {}
  };
  const getters = [];
  for (const owner of owners)
    for (const what of reads) getters.push(Object.getOwnPropertyDescriptor(self[owner].prototype, what).get);
  const reach = (element) => {
    for (const get of getters) { try { const found = get.call(element); if (found) guard(windowOf(found)); } catch (e) {} }
  };
  // frames[i] leaves out the frames of shadow trees.
  const rescanOf = (node) => {
    try {
      const doc = node.ownerDocument || node;
      if (doc.defaultView) rescan(doc.defaultView);
      const root = node.getRootNode();
      if (root !== doc && root.querySelectorAll) for (const element of root.querySelectorAll('iframe,frame,object')) reach(element);
    } catch (e) {}
  };
  const onEvent = (event) => { rescanOf(event.target); reach(event.target); };
  // A wrapper stays configurable: a page that replaces or deletes one gains
  // nothing, for no original is within its reach.
  const define = (object, name, descriptor) => {
    const d = Object.getOwnPropertyDescriptor(object, name);
    if (d) Object.defineProperty(object, name, Object.assign({configurable: true, enumerable: d.enumerable}, descriptor(d)));
  };
  const after = (object, name, then) => define(object, name, (d) => {
    if (d.set) return {get: d.get, set(value) { d.set.call(this, value); then(this); }};
    const original = d.value;
    return typeof original !== 'function' ? {value: original} : {writable: false,
      value: function(...args) { const result = original.apply(this, args); then(this, result); return result; }};
  });
  const watch = (win, root) => {
    root.addEventListener('load', onEvent, true);
    root.addEventListener('DOMNodeInserted', onEvent, true);
    new win.MutationObserver(() => rescan(win)).observe(root, {childList: true, subtree: true});
  };
  const guard = (win) => {
    try {
      if (!win || win[mark]) return;
      Object.defineProperty(win, mark, {value: true});
      for (const name of Object.getOwnPropertyNames(win)) {
        if (/^(webkit)?RTC/.test(name)) { try { delete win[name]; } catch (e) {} }
      }
      for (const owner of owners) {
        for (const what of reads) {
          define(win[owner].prototype, what, (d) => ({get() {
            const found = d.get.call(this); if (found) guard(windowOf(found)); return found; }}));
        }
      }
      after(win, 'open', (opener, opened) => guard(opened));
      after(win.Element.prototype, 'attachShadow', (host, root) => watch(win, root));
      // Shadow trees are made by script only, where the guard sees them: no
      // markup a script hands to a parser declares one.
      const tails = new WeakMap();
      for (const name of ['write', 'writeln']) {
        define(win.Document.prototype, name, (d) => ({writable: false, value: function(...args) {
          const text = (tails.get(this) || '') + args.join('').toLowerCase();
          tails.set(this, text.slice(-16));
          if (!text.includes('shadowroot')) return d.value.apply(this, args);
        }}));
      }
      for (const name of ['open', 'write', 'writeln'])
        after(win.Document.prototype, name, (doc) => { try { doc.addEventListener('load', onEvent, true);
          doc.addEventListener('DOMNodeInserted', onEvent, true); } catch (e) {} rescanOf(doc); });
      define(win.DOMParser.prototype, 'parseFromString', (d) => ({writable: false,
        value: function(text, type) { return d.value.call(this, text, type); }}));
      for (const proto of [win.Element.prototype, win.ShadowRoot.prototype]) {
        if ('setInnerHTML' in proto) delete proto.setInnerHTML;
      }
      const inserting = [[win.Node.prototype, ['appendChild', 'insertBefore', 'replaceChild']],
        [win.Element.prototype, ['append', 'prepend', 'before', 'after', 'replaceWith', 'replaceChildren',
          'insertAdjacentElement', 'insertAdjacentHTML', 'innerHTML', 'outerHTML']],
        [win.CharacterData.prototype, ['before', 'after', 'replaceWith']],
        [win.DocumentFragment.prototype, ['append', 'prepend', 'replaceChildren']],
        [win.ShadowRoot.prototype, ['innerHTML']],
        [win.Document.prototype, ['append', 'prepend', 'replaceChildren', 'execCommand']],
        [win.Range.prototype, ['insertNode', 'surroundContents']]];
      for (const [proto, names] of inserting)
        for (const name of names) after(proto, name, (node) => rescanOf(node instanceof win.Range ? node.startContainer : node));
      watch(win, win.document);
      rescan(win);
    } catch (e) {}
  };
  guard(self);
})();)";

}  // namespace

void GuardConfinedPages(QWebEnginePage& page, const QStringList& bookSchemes) {
    QStringList schemes = bookSchemes;
    schemes << QString::fromLatin1(LocalFileScheme::name());
    QStringList protocols;
    for (const QString& scheme : schemes) protocols << QStringLiteral("'%1:'").arg(scheme);
    QWebEngineScript guard;
    guard.setName(QStringLiteral("morvex-confined-page"));
    guard.setInjectionPoint(QWebEngineScript::DocumentCreation);
    guard.setWorldId(QWebEngineScript::MainWorld);
    guard.setRunsOnSubFrames(true);
    guard.setSourceCode(QString::fromLatin1(kGuard).arg(QLatin1Char('[') + protocols.join(u',') + u']'));
    page.scripts().insert(guard);
}

}  // namespace morvex
