#include "ProgramOptions.h"

#include <QCoreApplication>
#include <memory>
#include <utility>

#include "BookEngineSetup.h"
#include "BookPageSource.h"
#include "BookProvider.h"
#include "PageReader.h"
#include "SearchPresenter.h"
#include "SessionState.h"
#include "SettingsPlace.h"

namespace morvex {

MainFormOptions ProgramOptions(StartupArguments arguments) {
    MainFormOptions options;
    options.programDir = CurrentProgramDir();
    // The books' archives are filled as the catalog is read, and read by the
    // engine's page handler and the full-text index alike.
    auto archives = std::make_shared<BookArchives>();
    auto books = std::make_shared<BookProvider>(BookRoots::ForProgram(options.programDir), archives);
    // A book still being read as the program ends (for an outline, for the
    // indexes) stops at its next step, so that the end waits for no worker.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QObject::connect(application, &QCoreApplication::aboutToQuit, application,
                         [weak = std::weak_ptr<BookProvider>(books)] {
                             if (const auto provider = weak.lock()) provider->Stop();
                         });
    }
    options.provider = std::move(books);
    options.engine = BookEngineSetup(archives);
    options.search = SearchPlaces::Default();
    options.search->pageReaders = {std::make_shared<LocalPageReader>(),
                                   std::make_shared<BookPageSource>(archives)};
    options.arguments = std::move(arguments);
    options.settingsPath = CurrentSettingsPath();
    options.sessionPath = SessionPath();
    return options;
}

}  // namespace morvex
