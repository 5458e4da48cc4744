#include "OptionAnswer.h"

#include <QtGlobal>
#include <string>

#include "BookProvider.h"
#include "CommandLine.h"
#include "SessionState.h"
#include "SettingsPlace.h"
#include "XdgDirs.h"

namespace morvex {
namespace {

UsagePlaces CurrentPlaces() {
    UsagePlaces places;
    places.programDir = CurrentProgramDir();
    places.userSitesDir = MorvexFolder(XdgDataHome());
    places.settingsPath = CurrentSettingsPath();
    // The folders the catalog itself will search, so that the usage cannot
    // tell of other ones.
    const BookRoots roots = BookRoots::ForProgram(places.programDir);
    for (const auto* folders : {&roots.userFolders, &roots.shelves, &roots.qtHelpTrees, &roots.docsetFolders}) {
        places.bookFolders.insert(places.bookFolders.end(), folders->begin(), folders->end());
    }
    places.sessionPath = SessionPath();
    places.cacheFolder = MorvexFolder(XdgCacheHome());
    return places;
}

void Print(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

int AnswerOption(const OptionChoice& choice, std::FILE* out, std::FILE* err) {
    switch (choice.answer) {
        case OptionAnswer::Help:
            Print(out, UsageText(CurrentPlaces()));
            break;
        case OptionAnswer::Version:
            Print(out, VersionText(MORVEX_VERSION, qVersion()));
            break;
        case OptionAnswer::Unknown:
            Print(err, (choice.error.empty() ? UnknownOptionText(choice.option) : choice.error + "\n") + "\n" +
                           UsageText(CurrentPlaces()));
            break;
        case OptionAnswer::Search:
        case OptionAnswer::Start:
            break;
    }
    return ExitCodeFor(choice.answer);
}

}  // namespace morvex
