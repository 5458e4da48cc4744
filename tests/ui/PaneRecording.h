#pragma once

// What a browser pane reports, as the pane's tests read it: its navigations
// ("before URL", "complete URL", "new window URL") and its status texts, in
// order; and the two waits built on them.

#include <QPoint>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <QtTest>

#include "BrowserPane.h"

namespace morvex::testing {

struct PaneRecording {
    QStringList events;
    QStringList status;

    void watch(BrowserPane* pane, QObject* context) {
        QObject::connect(pane, &BrowserPane::BeforeNavigate2, context,
                         [this](const QUrl& url) { events << "before " + url.toString(); });
        QObject::connect(pane, &BrowserPane::NavigateComplete2, context,
                         [this](const QUrl& url) { events << "complete " + url.toString(); });
        QObject::connect(pane, &BrowserPane::StatusTextChange, context,
                         [this](const QString& text) { status << text; });
        QObject::connect(pane, &BrowserPane::NewWindow2, context,
                         [this](const QUrl& url) { events << "new window " + url.toString(); });
    }

    // Shows `address` and waits until its completion is reported once more
    // and the pane is idle.
    bool visit(BrowserPane& pane, const QUrl& address) const {
        const QString completed = "complete " + address.toString();
        const auto before = events.count(completed);
        pane.Navigate(address);
        return QTest::qWaitFor([&] { return events.count(completed) > before && !pane.Busy(); }, 30000);
    }

    // Moves the pointer there until the engine reports the status expected,
    // which also tells that the page is drawn and takes clicks.
    bool pointAt(const BrowserPane& pane, QPoint at, const QString& expectedStatus) const {
        int moves = 0;
        return QTest::qWaitFor(
            [&] {
                QTest::mouseMove(pane.view()->focusProxy(), at + QPoint(++moves % 2, 0));
                return !status.isEmpty() && status.last() == expectedStatus;
            },
            15000);
    }
};

}  // namespace morvex::testing
