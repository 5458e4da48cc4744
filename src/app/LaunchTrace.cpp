#include "LaunchTrace.h"

#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>

#include "BrowserPane.h"
#include "MorvexMainForm.h"
#include "OutlineTreeView.h"
#include "SiteChooser.h"

namespace morvex {
namespace {

void Milestone(const char* name) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::fprintf(
        stderr, "morvex-trace %s %lld\n", name,
        static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
    std::fflush(stderr);
}

// Chooses the site with this caption as the user would; once it has been
// read and put in place, paints the outline at once.
void SelectSite(TMorvexMainForm& window, const QString& caption) {
    const int index = window.SiteList->findText(caption);
    if (index < 0) return;
    QObject::connect(
        &window, &TMorvexMainForm::siteReadingEnded, &window,
        [&window] {
            window.TreeView->viewport()->repaint();
            Milestone("select-painted");
        },
        Qt::SingleShotConnection);
    Milestone("select-start");
    window.SiteList->setCurrentIndex(index);
    emit window.SiteList->activated(index);
}

}  // namespace

void TraceLaunch(TMorvexMainForm& window) {
    const QString selectCaption = qEnvironmentVariable("MORVEX_TRACE_SELECT");
    QObject::connect(
        &window, &TMorvexMainForm::startupPainted, &window,
        [&window, selectCaption] {
            Milestone("ready");
            if (selectCaption.isEmpty()) return;
            // The catalog is read after the first paint, the site of
            // argument 1 after it, and the engine starts meanwhile: the
            // other site is chosen once both are in place, so that the
            // choice is measured alone, as a user makes it.
            auto pending = std::make_shared<int>(2);
            auto oneDone = [&window, selectCaption, pending] {
                if (--*pending == 0)
                    QTimer::singleShot(0, &window,
                                       [&window, selectCaption] { SelectSite(window, selectCaption); });
            };
            QObject::connect(&window, &TMorvexMainForm::siteReadingEnded, &window, oneDone,
                             Qt::SingleShotConnection);
            QObject::connect(window.WebBrowser, &BrowserPane::EngineStarted, &window, oneDone,
                             Qt::SingleShotConnection);
        },
        Qt::SingleShotConnection);
    QObject::connect(
        window.WebBrowser, &BrowserPane::NavigateComplete2, &window, [] { Milestone("loaded"); },
        Qt::SingleShotConnection);
}

}  // namespace morvex
