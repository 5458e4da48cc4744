#pragma once

#include <memory>

#include "BookArchives.h"
#include "BrowserEngine.h"

namespace morvex {

// What the engine needs to show the pages inside Qt help and CHM books: their
// schemes, and BookPageReader over the archives the book provider fills.
EngineSetup BookEngineSetup(std::shared_ptr<const BookArchives> archives);

}  // namespace morvex
