#pragma once

#include <QByteArray>

namespace morvex {

// A confined page's HTML with its declared shadow roots left undeclared:
// the shadowroot/shadowrootmode attributes of its <template> tags are
// renamed, so the parser keeps those templates inert. A frame the parser
// put into a declared shadow tree would be out of every script's reach,
// the program's guard included, yet could run a javascript: address of its
// own. Anything else is returned as it is.
QByteArray WithoutDeclaredShadowRoots(const QByteArray& html);

}  // namespace morvex
