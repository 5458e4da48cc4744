#include "LaunchTrace.h"

#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>

#include "BrowserPane.h"
#include "MorvexMainForm.h"
#include "OutlineTreeView.h"
#include "SiteChooser.h"
#include "TabbedBrowser.h"

namespace morvex {
namespace {

void Milestone(const char* name, const char* detail = "") {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::fprintf(
        stderr, "morvex-trace %s %lld %s\n", name,
        static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()), detail);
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
    // Every page the first tab shows, with its address (a lookup handed over
    // by another start shows there).
    QObject::connect(window.WebBrowser, &BrowserPane::NavigateComplete2, &window, [](const QUrl& address) {
        Milestone("page", address.toString().toUtf8().constData());
    });
    // MORVEX_TRACE_TABS=N: once the first page is there, N more tabs of it,
    // loading behind it; "tabs-loaded" once all have.
    if (const int tabs = qEnvironmentVariableIntValue("MORVEX_TRACE_TABS"); tabs > 0) {
        QObject::connect(
            window.WebBrowser, &BrowserPane::NavigateComplete2, &window,
            [&window, tabs](const QUrl& address) {
                auto loaded = std::make_shared<int>(0);
                for (int i = 0; i < tabs; ++i) window.OpenInNewTab(address);
                for (int i = 1; i < window.tabs()->count(); ++i) {
                    QObject::connect(
                        window.tabs()->pane(i), &BrowserPane::NavigateComplete2, &window,
                        [loaded, tabs] {
                            if (++*loaded == tabs) Milestone("tabs-loaded");
                        },
                        Qt::SingleShotConnection);
                }
            },
            Qt::SingleShotConnection);
    }
}

}  // namespace morvex
