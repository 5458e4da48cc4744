#pragma once

// For the tests that look into the engine's own objects (its view, its page,
// the results of a script): the engine's view behind a pane and a script run
// in its page. Those tests link the engine's libraries; the others meet the
// engine only through its module, as the program does.

#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>
#include <memory>
#include <optional>

#include "BrowserPane.h"

namespace morvex::testing {

// The engine's view of the pane; nullptr before the engine has started.
inline QWebEngineView* EngineView(const BrowserPane& pane) {
    return qobject_cast<QWebEngineView*>(pane.view());
}

// The value of a script run in the page the pane shows; invalid when the
// engine has not started or the script did not finish.
inline QVariant RunScript(const BrowserPane& pane, const QString& script, int timeoutMs = 10000) {
    QWebEngineView* view = EngineView(pane);
    if (!view) return {};
    // Shared with the callback, which may come after a timeout.
    auto result = std::make_shared<std::optional<QVariant>>();
    view->page()->runJavaScript(script, [result](const QVariant& value) { *result = value; });
    return QTest::qWaitFor([&] { return result->has_value(); }, timeoutMs) ? **result : QVariant();
}

// Shows `address` in the pane and waits for the engine's load to end:
// nothing when it did not end in time (or the engine has not started), else
// whether it succeeded.
inline std::optional<bool> Load(BrowserPane& pane, const QUrl& address, int timeoutMs = 30000) {
    QWebEngineView* view = EngineView(pane);
    if (!view) return std::nullopt;
    auto result = std::make_shared<std::optional<bool>>();
    const auto connection =
        QObject::connect(view, &QWebEngineView::loadFinished, view, [result](bool ok) { *result = ok; });
    pane.Navigate(address);
    const bool ended = QTest::qWaitFor([&] { return result->has_value(); }, timeoutMs);
    QObject::disconnect(connection);
    return ended ? *result : std::nullopt;
}

}  // namespace morvex::testing
