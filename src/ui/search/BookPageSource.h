#pragma once

#include <memory>

#include "BookArchives.h"
#include "BookPageReader.h"
#include "PageReader.h"

namespace morvex {

// The pages inside books whose formats have a scheme of their own (Qt help,
// CHM, and every later one of the table of formats whose scheme says so: not
// the manual pages), for the full-text index:
// read as the engine's page handler reads them, stamped with the book file's
// size and modification time, so that a book replaced by a newer one is
// indexed again. Keeps no state of its own; the archives are safe to ask from
// any thread.
class BookPageSource : public PageReader {
public:
    explicit BookPageSource(std::shared_ptr<const BookArchives> archives);

    bool Handles(const QUrl& address) const override;
    std::optional<PageStamp> Stamp(const QUrl& address) const override;
    std::optional<QByteArray> Read(const QUrl& address) const override;

    // The most bytes of a page that are indexed, as for local pages: a larger
    // one is no reference page, and reading it would only cost memory.
    static constexpr std::uint64_t kMaxIndexedBytes = 32 << 20;

private:
    std::shared_ptr<const BookArchives> archives_;
    BookPageReader reader_;
};

}  // namespace morvex
