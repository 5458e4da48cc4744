#include "TabbedBrowser.h"

#include <QApplication>
#include <QTabBar>
#include <algorithm>

#include "BrowserPane.h"
#include "DockLayout.h"
#include "FailureReport.h"
#include "StartPage.h"

namespace morvex {

namespace {

constexpr int kMaxTabTitle = 30;  // characters; longer titles are elided by the bar

QString TitleOf(const BrowserPane& pane, const QUrl& pending) {
    if (pane.showsStartPage()) return StartPage::Title();
    QString title = pane.Title().simplified();
    QUrl address = pane.LocationURL();
    if (address.isEmpty()) address = pending;
    if (title.isEmpty() || (title.contains(QLatin1String("://")) && !title.contains(u' ')))
        title = address.fileName().isEmpty() ? address.toDisplayString() : address.fileName();
    if (title.isEmpty()) title = StartPage::Title();
    return title.left(kMaxTabTitle * 4);
}

}  // namespace

TabbedBrowser::TabbedBrowser(QWidget* host, DockLayout* layout, QRect pageBox, EngineSetup setup)
    : QObject(host),
      host_(host),
      layout_(layout),
      pageBox_(pageBox),
      setup_(std::move(setup)),
      bar_(new QTabBar(host)) {
    setObjectName(QStringLiteral("TabbedBrowser"));
    bar_->setObjectName(QStringLiteral("TabBar"));
    bar_->setDocumentMode(true);
    bar_->setTabsClosable(true);
    bar_->setExpanding(false);
    bar_->setElideMode(Qt::ElideRight);
    bar_->setUsesScrollButtons(true);
    bar_->setFocusPolicy(Qt::NoFocus);
    bar_->setVisible(false);
    connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
        if (!switching_ && index >= 0) setCurrentIndex(index);
    });
    connect(bar_, &QTabBar::tabCloseRequested, this, [this](int index) { closeTab(index); });
}

TabbedBrowser::~TabbedBrowser() = default;

void TabbedBrowser::placeTabBar(QRect box) {
    // Higher when the desktop's font asks for it.
    box.setHeight(std::max(box.height(), bar_->sizeHint().height()));
    layout_->addDocked(bar_, Dock::Top, box);
}

int TabbedBrowser::currentIndex() const {
    return indexOf(current_);
}

int TabbedBrowser::indexOf(const BrowserPane* pane) const {
    const auto at = std::find(panes_.begin(), panes_.end(), pane);
    return at == panes_.end() ? -1 : int(at - panes_.begin());
}

void TabbedBrowser::setStartPage(StartPage* page) {
    startPage_ = page;
    for (BrowserPane* pane : panes_) pane->setStartPage(page);
}

void TabbedBrowser::enginesReady() {
    enginesReady_ = true;
    if (current_) startEngineOf(current_);
}

BrowserPane* TabbedBrowser::addTab(bool show, bool loadNow, int at) {
    auto* pane = new BrowserPane(host_, setup_);
    // The engine's view inside it, made later, is the one named "WebBrowser".
    pane->setObjectName(QStringLiteral("WebBrowserPane"));
    if (startPage_) pane->setStartPage(startPage_);
    if (at < 0 || at > count()) at = current_ ? currentIndex() + 1 : count();
    panes_.insert(panes_.begin() + at, pane);
    layout_->addDocked(pane, Dock::Fill, pageBox_);
    pane->setVisible(false);
    switching_ = true;
    bar_->insertTab(at, QString());
    switching_ = false;
    connect(pane, &BrowserPane::NavigateComplete2, this, [this, pane] { updateTitle(pane); });
    connect(pane, &BrowserPane::BeforeNavigate2, this, [this, pane] { updateTitle(pane); });
    emit paneAdded(pane);
    updateTitle(pane);
    if (!current_ || show) {
        setCurrentIndex(at);
    } else {
        if (loadNow) startEngineOf(pane);
        // The bar's own index moved with the insert; the current tab stays.
        switching_ = true;
        bar_->setCurrentIndex(currentIndex());
        switching_ = false;
    }
    updateBar();
    return pane;
}

void TabbedBrowser::closeTab(int index) {
    if (index < 0 || index >= count() || count() == 1) return;
    BrowserPane* pane = panes_[std::size_t(index)];
    if (pane == current_) setCurrentIndex(index + 1 < count() ? index + 1 : index - 1);
    panes_.erase(panes_.begin() + index);
    memos_.erase(pane);
    switching_ = true;
    bar_->removeTab(index);
    bar_->setCurrentIndex(currentIndex());
    switching_ = false;
    pane->hide();
    pane->deleteLater();
    updateBar();
}

void TabbedBrowser::setCurrentIndex(int index) {
    if (index < 0 || index >= count()) return;
    BrowserPane* now = panes_[std::size_t(index)];
    switching_ = true;
    bar_->setCurrentIndex(index);
    switching_ = false;
    if (now == current_) return;
    BrowserPane* before = std::exchange(current_, now);
    const bool hadFocus = before && before->isAncestorOf(QApplication::focusWidget());
    now->setVisible(true);
    if (before) before->setVisible(false);
    startEngineOf(now);
    emit currentChanged(now, before);
    if (hadFocus) now->setFocus(Qt::OtherFocusReason);
}

void TabbedBrowser::step(int steps) {
    if (count() < 2) return;
    setCurrentIndex(((currentIndex() + steps) % count() + count()) % count());
}

void TabbedBrowser::startEngineOf(BrowserPane* pane) {
    if (!enginesReady_ || pane->engineStarted()) return;
    try {
        pane->startEngine();
    } catch (const std::exception& failure) {
        emit engineFailed(FailureText(failure));
    }
}

void TabbedBrowser::updateTitle(BrowserPane* pane) {
    const int index = indexOf(pane);
    if (index < 0) return;
    const QString title = TitleOf(*pane, memos_[pane].pending);
    bar_->setTabText(index, title.size() > kMaxTabTitle ? title.left(kMaxTabTitle - 1) + u'…' : title);
    bar_->setTabToolTip(index, title);
}

void TabbedBrowser::updateBar() {
    bar_->setVisible(count() >= 2);
}

}  // namespace morvex
