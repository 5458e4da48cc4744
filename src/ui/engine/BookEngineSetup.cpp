#include "BookEngineSetup.h"

#include <utility>

#include "BookPageReader.h"
#include "ChmReader.h"
#include "QtHelpReader.h"

namespace morvex {

EngineSetup BookEngineSetup(std::shared_ptr<const BookArchives> archives) {
    EngineSetup setup;
    setup.bookSchemes = {QByteArray(QtHelpReader::kScheme), QByteArray(ChmReader::kScheme)};
    auto reader = std::make_shared<const BookPageReader>(std::move(archives));
    setup.readBookFile = [reader](const QUrl& address) -> std::optional<ServedFile> {
        std::optional<BookPage> page = reader->Read(address);
        if (!page) return std::nullopt;
        return ServedFile{std::move(page->data), std::move(page->mimeType)};
    };
    return setup;
}

}  // namespace morvex
