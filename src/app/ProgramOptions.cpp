#include "ProgramOptions.h"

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
    options.provider =
        std::make_shared<BookProvider>(BookRoots::ForProgram(options.programDir), archives);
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
