#pragma once

#include <memory>

#include "BookArchives.h"
#include "BrowserEngine.h"

namespace morvex {

// What the engine needs to show the pages inside book files: the schemes of
// the table of formats, and BookPageReader over the archives the book
// provider fills. A page the book cannot give is answered with a short page
// that says why, rather than with nothing.
EngineSetup BookEngineSetup(std::shared_ptr<const BookArchives> archives);

}  // namespace morvex
