/*
 * Checks each request as it arrives and then carries it out on the main form, or queues it until
 * start-up has ended. take() is the way in: it either returns a refusal or hands the request to
 * run(), directly or through waiting_, and run() picks the action by kind. A lookup whose hits are
 * not there yet leaves a connection in hitWatch_, through which openFirstHit() is called again as
 * the keyword index grows. Work done in run() cannot change the answer take() gives, so a failure
 * found there shows only in the status text.
 */
#include "WindowRequests.h"

#include <QListView>
#include <QWindow>

#include "BrowserPane.h"
#include "FailureReport.h"
#include "HitListModel.h"
#include "KeywordIndexBuilder.h"
#include "MorvexMainForm.h"
#include "SearchField.h"
#include "SearchResults.h"
#include "TextCodec.h"

namespace morvex {

WindowRequests::WindowRequests(TMorvexMainForm& form) : QObject(&form), form_(form) {
    // The exchange empties waiting_ before the first request runs, so a request that arrives
    // meanwhile cannot alter the list being walked.
    connect(&form_, &TMorvexMainForm::startupEnded, this, [this] {
        for (const ViewerRequest& request : std::exchange(waiting_, {})) run(request);
    });
}

// Hands its argument back so that a check in take() can show the reason and return it in one
// statement.
QString WindowRequests::refuse(const QString& reason) {
    form_.SetBrowserStatus(QStringLiteral("要求を受け付けませんでした: %1").arg(reason));
    return reason;
}

QString WindowRequests::take(const ViewerRequest& request) {
    switch (request.kind) {
        case RequestKind::Activate:
            break;
        case RequestKind::Entry:
            if (request.arguments.site.empty()) return refuse(QStringLiteral("サイトの指定がありません"));
            break;
        case RequestKind::Search:
            // The text is trimmed only for this test: a query of blanks is refused, while " map "
            // passes and reaches the search field with its blanks.
            if (QString::fromStdString(request.text).trimmed().isEmpty())
                return refuse(QStringLiteral("検索する語がありません"));
            break;
        case RequestKind::Address: {
            // Dash addresses are judged by their own parser alone. Its result is dropped here,
            // since only the error text matters; run() parses the text again.
            if (IsDashAddress(request.text)) {
                std::string error;
                if (!ParseDashAddress(request.text, error)) return refuse(QString::fromStdString(error));
                break;
            }
            const QUrl address(QString::fromStdString(request.text));
            if (!IsRequestAddress(request.text) || !address.isValid())
                return refuse(QStringLiteral("開けないアドレスです: %1").arg(QString::fromStdString(request.text)));
            break;
        }
    }
    if (form_.startupFinished())
        run(request);
    else
        waiting_.push_back(request);
    // Empty means accepted, not finished: the request may still be queued, or its site or entry
    // may turn out not to exist.
    return {};
}

void WindowRequests::raise(const QString& activationToken) {
    // The desktop lets a window forward with the token of the start that
    // asked for it; Qt hands the token on when the window asks to be active.
    if (!activationToken.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    // Qt counts a minimized window as visible, so show() alone would not restore it.
    if (form_.isMinimized()) form_.showNormal();
    form_.show();
    form_.raise();
    form_.activateWindow();
}

// A dash address that does not parse also gives true, so only a valid lookup with its raise flag
// off keeps the window behind.
bool WindowRequests::WantsRaise(const ViewerRequest& request) {
    if (request.kind != RequestKind::Address || !IsDashAddress(request.text)) return true;
    std::string error;
    const auto lookup = ParseDashAddress(request.text, error);
    return !lookup || lookup->raise;
}

// Requests get here from take() or from the queue it fills, so they have passed its checks and are
// not checked again.
void WindowRequests::run(const ViewerRequest& request) {
    switch (request.kind) {
        case RequestKind::Activate:
            return;
        case RequestKind::Entry:
            showEntry(request.arguments);
            return;
        case RequestKind::Search:
            form_.SearchEdit->setText(QString::fromStdString(request.text));
            form_.SearchEdit->setFocus(Qt::OtherFocusReason);
            return;
        case RequestKind::Address:
            if (IsDashAddress(request.text)) {
                std::string error;
                if (const auto lookup = ParseDashAddress(request.text, error)) lookUp(*lookup);
                return;
            }
            RunHandler([this, &request] { form_.WebBrowser->Navigate(QUrl(QString::fromStdString(request.text))); });
            return;
    }
}

void WindowRequests::showEntry(const StartupArguments& given) {
    // Copied because the Shift-JIS form of the entry is filled in below, while the request itself
    // is const.
    StartupArguments arguments = given;
    // As a start does: argument 2 typed in the terminal's encoding also finds
    // an entry of a Shift-JIS site list.
    arguments.entryShiftJis = ShiftJisBytes(QString::fromLocal8Bit(arguments.entry));
    ViewerActions& controller = form_.controller();
    const int site = FindCatalogSite(controller.Catalog(), arguments.site);
    if (site < 0) {
        refuse(QStringLiteral("サイトが見つかりません: %1").arg(QString::fromLocal8Bit(arguments.site)));
        return;
    }
    RunHandler([this, site, arguments, &controller] {
        // The search for the entry sits in the callback because it reads the outline, which has to
        // be that of the new site. The callback holds its own copy of the arguments, so it does
        // not depend on this function's locals.
        controller.ShowSite(std::size_t(site), [this, arguments, &controller] {
            // Without an entry the site's home page is opened; a site with an empty home address
            // is shown and nothing more is done.
            if (arguments.entry.empty()) {
                const std::string& home = controller.CurrentSite().HomeURL;
                if (!home.empty()) form_.Navigate(home);
                return;
            }
            const Outline& outline = controller.outline();
            // Goes through the nodes in outline order and stops at the first match, so of two
            // entries with the same name the earlier one is selected.
            for (NodeId node = outline.first(); node != kNoNode; node = outline.next(node)) {
                if (outline.imageIndex(node) == 1 && NamesEntry(outline.text(node), arguments)) {
                    form_.selectOutlineNode(node);
                    return;
                }
            }
            refuse(QStringLiteral("項目が見つかりません: %1").arg(QString::fromLocal8Bit(arguments.entry)));
        });
    });
}

void WindowRequests::lookUp(const DashLookup& lookup) {
    // Only a search: the query goes into the field as text, nothing in it is
    // followed or run.
    form_.SearchEdit->setText(QString::fromStdString(DashSearchText(lookup)));
    // The text has to be in the field before openFirstHit() runs, which remembers the field's text
    // as the query it waits for.
    form_.SearchEdit->setFocus(Qt::OtherFocusReason);
    openFirstHit();
}

void WindowRequests::openFirstHit() {
    // Dropping the previous watch first keeps at most one alive, both when a new lookup replaces a
    // waiting one and when the watch itself calls back in here.
    disconnect(hitWatch_);
    SearchResults& results = *form_.SearchList;
    // Only keyword hits count here. The current row is cleared first, so the open request goes out
    // with no earlier choice standing.
    if (results.model().keywordCount() > 0) {
        results.list()->setCurrentIndex(QModelIndex());
        emit form_.SearchEdit->openRequested();
        emit lookupDone();
        return;
    }
    const KeywordIndexBuilder& keywords = form_.search().keywords();
    // Nothing more will come once the index is complete (before it has
    // started, its total is still 0).
    if (!keywords.Building() && keywords.Total() > 0) {
        emit lookupDone();
        return;
    }
    // The index is still being built: the hits come as its sites are done.
    const QString query = form_.SearchEdit->text();
    hitWatch_ = connect(&keywords, &KeywordIndexBuilder::progressed, this, [this, query] {
        if (form_.SearchEdit->text() != query) {
            disconnect(hitWatch_);  // the user has typed something else meanwhile
            return;
        }
        openFirstHit();
    });
}

}  // namespace morvex
