#include "MorvexMainForm.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include "AccessibleNames.h"
#include "AddressBox.h"
#include "BrowserPane.h"
#include "DockLayout.h"
#include "FailureReport.h"
#include "FindBar.h"
#include "KeywordIndexBuilder.h"
#include "OutlineModel.h"
#include "OutlineTreeView.h"
#include "PageContextMenu.h"
#include "PagePrinter.h"
#include "PaneSplitter.h"
#include "PanelStatusBar.h"
#include "SearchField.h"
#include "SiteChooser.h"
#include "HiddenSites.h"
#include "SiteListProvider.h"
#include "StartPage.h"
#include "TabbedBrowser.h"
#include "WindowRequests.h"
#include "WindowShortcuts.h"
#include "XdgDirs.h"
#include "ZoomControl.h"

namespace morvex {
namespace {

// The designed client area and the places that the layout keeps.
constexpr int kClientWidth = 693;
constexpr int kClientHeight = 343;
constexpr int kLeftPaneWidth = 189;
constexpr int kSplitterWidth = 2;
constexpr int kPaneHeight = 324;
constexpr int kStatusBarHeight = 19;
constexpr int kStatusPanel0Width = 140;
constexpr int kSiteGroupHeight = 45;
constexpr int kToolBarHeight = 25;
constexpr int kRightPaneWidth = 502;
constexpr int kMinPaneWidth = 30;
constexpr int kTreeIndent = 19;
constexpr int kComboHeight = 20;
// The smallest window that still shows both panes, the toolbar and a line of
// the outline.
constexpr int kMinClientWidth = 320;
constexpr int kMinClientHeight = 200;
constexpr int kAddressLeft = 140;  // after the five buttons of the toolbar
constexpr int kAddressWidth = kRightPaneWidth - 1 - kAddressLeft;
constexpr int kFindBarHeight = 25;
constexpr int kTabBarHeight = 24;  // at least as high as the bar's own size asks

std::unique_ptr<ViewerActions> RealController(const ControllerParts& parts) {
    return std::make_unique<ViewerController>(parts.programDir, parts.view, parts.provider,
                                              parts.runner);
}

std::shared_ptr<const SiteProvider> SiteListsOf(const std::string& programDir) {
    return std::make_shared<SiteListProvider>(
        std::vector<std::string>{programDir, MorvexFolder(XdgDataHome())});
}

// The status bar keeps the system's font, whatever the window's is.
QFont SystemFontForStatusBar() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setResolveMask(QFont::AllPropertiesResolved);
    return font;
}

}  // namespace

TMorvexMainForm::TMorvexMainForm(MainFormOptions options)
    : QWidget(nullptr), options_(std::move(options)), design_(DesignScale(DesignFont())) {
    provider_ = std::make_shared<HidingSiteProvider>(
        options_.provider ? options_.provider : SiteListsOf(options_.programDir),
        HiddenSites(HiddenSites::DefaultFile()));
    if (!options_.runner) ownRunner_ = std::make_unique<QtTaskRunner>();
    TaskRunner& runner = options_.runner ? *options_.runner : *ownRunner_;
    const ControllerFactory factory =
        options_.controllerFactory ? options_.controllerFactory : RealController;
    controller_ = factory(ControllerParts{options_.programDir, *this, *provider_, runner});
    createWindow();
    RunHandler([this] { FormCreate(); });
    startupDone_ = true;
    update();  // the paint that follows the start-up lets the engine start
}

TMorvexMainForm::~TMorvexMainForm() {
    hide();
    RunHandler([this] { FormDestroy(); });
    // The outline goes with the controller, before the controls: the tree
    // must not ask the model about it any more.
    TreeView->setModel(nullptr);
    controller_->outline().setObserver(nullptr);
}

QString TMorvexMainForm::programDir() const {
    return QString::fromStdString(options_.programDir);
}

void TMorvexMainForm::createWindow() {
    setObjectName(QStringLiteral("MorvexMainForm"));
    setWindowTitle(QStringLiteral("MorvexViewer"));
    setWindowIcon(PictureIcon(QStringLiteral("morvexviewer"), 32));
    setFont(DesignFont());
    windowLayout_ = new DockLayout(this, design_.size(kClientWidth, kClientHeight));

    createSplitter();
    createWebPanel();
    createMainPanel();
    createStatusBar();
    createBrowsing();
    connectControls();
    connectBrowser();

    // The designed place and size; the saved bounds replace them in FormCreate.
    move(43, 47);
    resize(design_.size(kClientWidth, kClientHeight));
    TreeView->setFocus();
    NameForAccessibility(*this);
}

void TMorvexMainForm::createSplitter() {
    Splitter = new PaneSplitter(this, design_(kMinPaneWidth));
    Splitter->setObjectName(QStringLiteral("Splitter"));
    windowLayout_->addDocked(Splitter, Dock::Left,
                             design_.rect(kLeftPaneWidth, 0, kSplitterWidth, kPaneHeight));
}

void TMorvexMainForm::createWebPanel() {
    WebPanel = new QWidget(this);
    WebPanel->setObjectName(QStringLiteral("WebPanel"));
    windowLayout_->addDocked(WebPanel, Dock::Left, design_.rect(0, 0, kLeftPaneWidth, kPaneHeight));
    auto* layout = new DockLayout(WebPanel, design_.size(kLeftPaneWidth, kPaneHeight));

    TreeView = new OutlineTreeView(WebPanel, design_(kTreeIndent));
    TreeView->setObjectName(QStringLiteral("TreeView"));
    outlineModel_ = new OutlineModel(controller_->outline(), this);
    TreeView->setModel(outlineModel_);
    controller_->outline().setObserver(outlineModel_);
    connect(outlineModel_, &OutlineModel::deepLevelsFlattened, this,
            [this](const QString& notice) { showSiteNotice(notice); });
    layout->addDocked(
        TreeView, Dock::Fill,
        design_.rect(0, kSiteGroupHeight, kLeftPaneWidth, kPaneHeight - kSiteGroupHeight));

    createSiteGroup();
    layout->addDocked(SiteGroup, Dock::Top, design_.rect(0, 0, kLeftPaneWidth, kSiteGroupHeight));
    createSearchField(layout);
}

void TMorvexMainForm::createSiteGroup() {
    SiteGroup = new QGroupBox(QStringLiteral("サイト選択(&S)"), WebPanel);
    SiteGroup->setObjectName(QStringLiteral("SiteGroup"));
    SiteGroup->setFocusPolicy(Qt::NoFocus);
    auto* layout = new DockLayout(SiteGroup, design_.size(kLeftPaneWidth, kSiteGroupHeight));

    UpdateSiteList =
        createButton(SiteGroup, "UpdateSiteList", QStringLiteral("サイトリストを更新します。"),
                     QStringLiteral("update-site-list"), design_.rect(160, 14, 21, 21));
    layout->addDocked(UpdateSiteList, Dock::None, UpdateSiteList->geometry(),
                      AnchorTop | AnchorRight);

    SiteList = new SiteChooser(SiteGroup);
    SiteList->setObjectName(QStringLiteral("SiteList"));
    SiteList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SiteList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showSiteChooserMenu(at); });
    layout->addDocked(SiteList, Dock::None, design_.rect(8, 16, 149, kComboHeight),
                      AnchorLeft | AnchorTop | AnchorRight);
}

void TMorvexMainForm::createMainPanel() {
    MainPanel = new QWidget(this);
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    windowLayout_->addDocked(
        MainPanel, Dock::Fill,
        design_.rect(kLeftPaneWidth + kSplitterWidth, 0, kRightPaneWidth, kPaneHeight));
    auto* layout = new DockLayout(MainPanel, design_.size(kRightPaneWidth, kPaneHeight));

    // The current tab's pane is WebBrowser; the tab bar shows above it only
    // with two tabs or more.
    tabs_ = new TabbedBrowser(MainPanel, layout,
                              design_.rect(0, kToolBarHeight, kRightPaneWidth, kPaneHeight - kToolBarHeight),
                              options_.engine);
    WebBrowser = tabs_->addTab(true, false);
    // Below the page, taking room only while it is open.
    findBar_ = new FindBar(MainPanel, WebBrowser);
    layout->addDocked(findBar_, Dock::Bottom,
                      design_.rect(0, kPaneHeight - kFindBarHeight, kRightPaneWidth, kFindBarHeight));
    createToolBar();
    layout->addDocked(ToolBarPanel, Dock::Top, design_.rect(0, 0, kRightPaneWidth, kToolBarHeight));
    // Below the toolbar, above the page, while there are two tabs or more.
    tabs_->placeTabBar(design_.rect(0, kToolBarHeight, kRightPaneWidth, kTabBarHeight));
}

void TMorvexMainForm::createToolBar() {
    ToolBarPanel = new QFrame(MainPanel);
    ToolBarPanel->setObjectName(QStringLiteral("ToolBarPanel"));
    ToolBarPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    ToolBarPanel->setLineWidth(1);
    auto* layout = new DockLayout(ToolBarPanel, design_.size(kRightPaneWidth, kToolBarHeight));
    layout->setContentsMargins(1, 1, 1, 1);  // docking stays inside the bevel

    RefreshBtn =
        createButton(ToolBarPanel, "RefreshBtn",
                     QStringLiteral("ページを再読込します。\nページ読み込み中なら、中止します。"),
                     QStringLiteral("refresh"), design_.rect(0, 0, 25, 25));
    HomeBtn = createButton(ToolBarPanel, "HomeBtn",
                           QStringLiteral("このサイトのトップページに移動します。"),
                           QStringLiteral("home"), design_.rect(28, 0, 25, 25));
    URLBtn = createButton(
        ToolBarPanel, "URLBtn", QStringLiteral("このページをブラウザで開きなおします。"),
        QStringLiteral("open-in-browser"), design_.rect(56, 0, 25, 25));
    BackBtn = createButton(ToolBarPanel, "BackBtn", QStringLiteral("前のページに戻ります。"),
                           QStringLiteral("back"), design_.rect(84, 0, 25, 25));
    ForwardBtn = createButton(ToolBarPanel, "ForwardBtn", QStringLiteral("次のページに進みます。"),
                              QStringLiteral("forward"), design_.rect(112, 0, 25, 25));
    // Nowhere to go until the browser has a history.
    BackBtn->setEnabled(false);
    ForwardBtn->setEnabled(false);
    for (QToolButton* button : {RefreshBtn, HomeBtn, URLBtn, BackBtn, ForwardBtn}) {
        layout->addDocked(button, Dock::None, button->geometry());
    }

    Panel1 = new QWidget(ToolBarPanel);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    layout->addDocked(Panel1, Dock::Right, design_.rect(kAddressLeft, 1, kAddressWidth, 23),
                      AnchorLeft | AnchorTop | AnchorRight | AnchorBottom);
    auto* panelLayout = new DockLayout(Panel1, design_.size(kAddressWidth, 23));
    URLEdit = new AddressBox(Panel1);
    URLEdit->setObjectName(QStringLiteral("URLEdit"));
    URLEdit->setMaxVisibleItems(8);
    panelLayout->addDocked(URLEdit, Dock::Top, design_.rect(0, 0, kAddressWidth, kComboHeight));
}

QToolButton* TMorvexMainForm::createButton(QWidget* parent, const char* name, const QString& hint,
                                           const QString& picture, QRect box) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);  // flat until the pointer is over it
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(hint);
    button->setIconSize(QSize(16, 16));
    button->setIcon(PictureIcon(picture, 16));
    button->setGeometry(box);
    return button;
}

void TMorvexMainForm::createStatusBar() {
    StatusBar = new PanelStatusBar(this, design_(kStatusPanel0Width));
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setFont(SystemFontForStatusBar());
    windowLayout_->addDocked(StatusBar, Dock::Bottom,
                             design_.rect(0, kPaneHeight, kClientWidth, kStatusBarHeight));
}

// What browsing adds to the window: zoom levels, printing, the page's
// context menu and the shortcut keys.
void TMorvexMainForm::createBrowsing() {
    zoom_ = new ZoomControl(WebBrowser, this);
    printer_ = new PagePrinter(WebBrowser, this);
    contextMenu_ = new PageContextMenu(WebBrowser, printer_, this);
    shortcuts_ = new WindowShortcuts(*this);
    requests_ = new WindowRequests(*this);
    startPage_ = new StartPage(this);
    tabs_->setStartPage(startPage_);
    // The entries of each site are counted by the keyword index as it goes.
    connect(&search_->keywords(), &KeywordIndexBuilder::progressed, this, [this] { updateStartPageSites(); });
}

void TMorvexMainForm::connectControls() {
    connect(Splitter, &PaneSplitter::paneWidthChosen, this,
            [this](int width) { setLeftPaneWidth(width); });
    connect(SiteList, &QComboBox::activated, this, [this] { SiteListSelect(); });
    connect(UpdateSiteList, &QToolButton::clicked, this, [this] { UpdateSiteListClick(); });
    connect(TreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { TreeViewChange(current); });
    connect(RefreshBtn, &QToolButton::clicked, this, [this] { RefreshBtnClick(); });
    connect(HomeBtn, &QToolButton::clicked, this, [this] { HomeBtnClick(); });
    connect(URLBtn, &QToolButton::clicked, this, [this] { URLBtnClick(); });
    connect(BackBtn, &QToolButton::clicked, this, [this] { BackBtnClick(); });
    connect(ForwardBtn, &QToolButton::clicked, this, [this] { ForwardBtnClick(); });
    connect(URLEdit, &AddressBox::picked, this, [this] { URLEditClick(); });
    connect(URLEdit, &AddressBox::enterPressed, this, [this] { URLEditClick(); });
}

void TMorvexMainForm::connectBrowser() {
    connectPane(WebBrowser);
    connectTabs();
    connect(zoom_, &ZoomControl::changed, this,
            [this](int percent) { SetBrowserStatus(QStringLiteral("表示倍率 %1%").arg(percent)); });
    connect(printer_, &PagePrinter::status, this, [this](const QString& text) { SetBrowserStatus(text); });
    connect(WebBrowser, &BrowserPane::EngineFailed, this, &TMorvexMainForm::engineFailed);
    // The first tab's engine started: every later tab makes its own at once.
    connect(WebBrowser, &BrowserPane::EngineStarted, tabs_, &TabbedBrowser::enginesReady);
}

// Each tab reports to the window only while it is the current one.
void TMorvexMainForm::connectPane(BrowserPane* pane) {
    const auto current = [this, pane] { return pane == WebBrowser; };
    connect(pane, &BrowserPane::BeforeNavigate2, this,
            [this, current](const QUrl& address) { if (current()) WebBrowserBeforeNavigate2(address); });
    connect(pane, &BrowserPane::NavigateComplete2, this,
            [this, current](const QUrl& address) { if (current()) WebBrowserNavigateComplete2(address); });
    connect(pane, &BrowserPane::StatusTextChange, this,
            [this, current](const QString& text) { if (current()) WebBrowserStatusTextChange(text); });
    connect(pane, &BrowserPane::NewWindow2, this,
            [this, current](const QUrl& address) { if (current()) WebBrowserNewWindow2(address); });
    connect(pane, &BrowserPane::HistoryChanged, this, [this, current] { if (current()) WebBrowserHistoryChange(); });
    connect(pane, &BrowserPane::StartPageLinkActivated, this,
            [this, current](const QUrl& link) { if (current()) StartPageLinkClick(link); });
    connect(pane, &BrowserPane::ZoomStepRequested, zoom_, [this, current](int steps) { if (current()) zoom_->step(steps); });
    connect(pane, &BrowserPane::TabRequested, this, [this](const QUrl& link) { OpenInNewTab(link); });
    // The engine's view is new.
    connect(pane, &BrowserPane::EngineStarted, this, [this] { NameForAccessibility(*this); });
}

void TMorvexMainForm::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!startupDone_ || engineScheduled_) return;
    engineScheduled_ = true;
    // Right after this paint reaches the screen, not before: the window shows
    // at once, and the engine's slow start comes after it.
    QTimer::singleShot(0, this, [this] {
        emit startupPainted();
        if (options_.startBrowserEngine) startBrowserEngine();
    });
}

void TMorvexMainForm::startBrowserEngine() {
    // The engine's libraries load while the window goes on painting and
    // taking input; EngineStarted or EngineFailed follows.
    WebBrowser->startEngineInBackground();
}

WindowLimits TMorvexMainForm::windowLimits(int frameWidth, int frameHeight) const {
    WindowLimits limits;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        limits.screens.push_back(
            Rect{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()});
    }
    limits.minWidth = design_(kMinClientWidth) + frameWidth;
    limits.minHeight = design_(kMinClientHeight) + frameHeight;
    return limits;
}

int TMorvexMainForm::paneReserve() const {
    return design_(kMinPaneWidth) + design_(kSplitterWidth);
}

bool TMorvexMainForm::focusNextPrevChild(bool next) {
    // The Tab cycle: the outline, the site chooser, the search field, the
    // browser, the address box.
    QWidget* const cycle[] = {TreeView, SiteList, SearchEdit, WebBrowser->pageWidget(), URLEdit};
    const int n = int(std::size(cycle));
    QWidget* focused = QApplication::focusWidget();
    int at = -1;
    for (int i = 0; i < n; ++i) {
        if (cycle[i] && focused && (cycle[i] == focused || cycle[i]->isAncestorOf(focused))) at = i;
    }
    if (at < 0) return QWidget::focusNextPrevChild(next);
    for (int step = 1; step < n; ++step) {
        QWidget* candidate = cycle[(at + (next ? step : n - step)) % n];
        if (candidate && candidate->isVisible() && candidate->isEnabled()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

}  // namespace morvex
