// The browser pane's start page: shown by the pane itself in a text browser
// that loads nothing (its links are handed to the window), so that it needs
// neither the engine nor any request.
#include <QApplication>
#include <QFontDatabase>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

#include "BrowserPane.h"
#include "StartPage.h"

namespace morvex {
namespace {
constexpr double kStartPageScale = 1.2;
// The counts change as the keyword index is built, up to a few times a
// second; the page shown follows them at most this often.
constexpr int kRenderDelayMs = 250;
}  // namespace

void BrowserPane::setStartPage(StartPage* page) {
    startPage_ = page;
    auto* render = new QTimer(this);
    render->setSingleShot(true);
    render->setInterval(kRenderDelayMs);
    connect(render, &QTimer::timeout, this, [this] {
        if (startShown_) renderStartPage();
    });
    connect(page, &StartPage::changed, render, [render] {
        if (!render->isActive()) render->start();
    });
}

bool BrowserPane::showsNothing() const {
    return !navigated_ && !startShown_ && !hasPending_ && (!engine_ || engine_->url().isEmpty());
}

QWidget* BrowserPane::pageWidget() const {
    if (startShown_) return startView_;
    return view();
}

void BrowserPane::showStartPage(bool overPage) {
    if (!startView_) {
        startView_ = new QTextBrowser(this);
        startView_->setObjectName(QStringLiteral("StartPageView"));
        startView_->setAccessibleName(StartPage::Title());
        startView_->setOpenLinks(false);
        startView_->setFrameShape(QFrame::NoFrame);
        connect(startView_, &QTextBrowser::anchorClicked, this, &BrowserPane::StartPageLinkActivated);
        // As the engine reports a hovered link: its address, or "" once left.
        connect(startView_, &QTextBrowser::highlighted, this, [this](const QUrl& link) {
            hoveredLink_ = StartPage::SiteOfLink(link) >= 0 ? QUrl() : link;
            emit StatusTextChange(StartPage::SiteOfLink(link) >= 0 || link.isEmpty() ? QString()
                                                                                     : link.toDisplayString());
        });
        layout_->addWidget(startView_);
        watchInput(startView_);
    }
    const bool wasShown = std::exchange(startShown_, true);
    if (!wasShown) startOverPage_ = overPage;
    // Asked for last, it wins over a page still waiting for the engine or loading.
    hasPending_ = false;
    pending_ = QUrl();
    if (engine_ && engine_->isLoading()) engine_->stop();
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    renderStartPage();
    layout_->setCurrentWidget(startView_);
    setFocusProxy(startView_);
    if (hadFocus) startView_->setFocus();
    const QUrl address = StartPage::Address();
    emit BeforeNavigate2(address);
    emit NavigateComplete2(address);
    emit StatusTextChange(QString());
    emit HistoryChanged();
}

void BrowserPane::leaveStartPage() {
    startShown_ = false;
    QWidget* page = engine_ ? engine_->view() : blank_;
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    layout_->setCurrentWidget(page);
    setFocusProxy(engine_ ? page : nullptr);
    if (hadFocus) page->setFocus();
    emit HistoryChanged();
}

// Back or Forward from the start page to the engine's page, which is already
// there: the window hears of it as of a completed navigation.
void BrowserPane::reportEnginePage() {
    leaveStartPage();
    const QUrl address = engine_->url();
    emit BeforeNavigate2(address);
    emit NavigateComplete2(address);
}

void BrowserPane::renderStartPage() {
    if (!startView_) return;
    const int scrolled = startView_->verticalScrollBar()->value();
    // The desktop's reading font, a little larger than the window's labels,
    // as a page of the engine would be; zoomed as the pages are.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * kStartPageScale * zoomFactor_);
    startView_->document()->setDefaultFont(font);
    startView_->setHtml(startPage_ ? StartPage::Html(startPage_->content(), startView_->palette())
                                   : StartPage::Html({}, startView_->palette()));
    startView_->verticalScrollBar()->setValue(scrolled);
}

void BrowserPane::findInStartPage(const QString& text, bool backward, bool caseSensitive) {
    QTextDocument::FindFlags flags;
    if (caseSensitive) flags |= QTextDocument::FindCaseSensitively;
    if (text.isEmpty()) {
        QTextCursor cursor = startView_->textCursor();
        cursor.clearSelection();
        startView_->setTextCursor(cursor);
        emit FoundInPage(0, 0);
        return;
    }
    // On from the match shown, round to the other end when there is none.
    if (!startView_->find(text, flags | (backward ? QTextDocument::FindBackward : QTextDocument::FindFlags()))) {
        QTextCursor cursor(startView_->document());
        if (backward) cursor.movePosition(QTextCursor::End);
        startView_->setTextCursor(cursor);
        startView_->find(text, flags | (backward ? QTextDocument::FindBackward : QTextDocument::FindFlags()));
    }
    const QTextCursor shown = startView_->textCursor();
    int matches = 0;
    int active = 0;
    for (QTextCursor at = startView_->document()->find(text, 0, flags); !at.isNull();
         at = startView_->document()->find(text, at, flags)) {
        ++matches;
        if (shown.hasSelection() && at.selectionStart() == shown.selectionStart()) active = matches;
    }
    emit FoundInPage(active, matches);
}

}  // namespace morvex
