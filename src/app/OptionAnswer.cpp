#include "OptionAnswer.h"

#include <QtGlobal>
#include <string>

#include "CommandLine.h"
#include "SettingsPlace.h"
#include "XdgDirs.h"

namespace morvex {
namespace {

UsagePlaces CurrentPlaces() {
    return UsagePlaces{CurrentProgramDir(), MorvexFolder(XdgDataHome()), CurrentSettingsPath()};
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
            Print(err, UnknownOptionText(choice.option) + "\n" + UsageText(CurrentPlaces()));
            break;
        case OptionAnswer::Start:
            break;
    }
    return ExitCodeFor(choice.answer);
}

}  // namespace morvex
