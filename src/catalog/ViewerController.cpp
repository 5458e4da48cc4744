#include "ViewerController.h"

#include <utility>

#include "Errors.h"
#include "FieldSplitter.h"
#include "SiteListProvider.h"

namespace morvex {
namespace {

struct OutlineSwitchGuard {
    ViewerView& view;
    explicit OutlineSwitchGuard(ViewerView& v) : view(v) {
        view.freezeOutline();
        view.detachOutlineNotification();
    }
    ~OutlineSwitchGuard() {
        view.unfreezeOutline();
        view.reattachOutlineNotification();
    }
};

}  // namespace

ViewerController::ViewerController(std::string programDir, ViewerView& view)
    : programDir_(std::move(programDir)),
      view_(view),
      ownProvider_(std::make_unique<SiteListProvider>(std::vector<std::string>{programDir_})),
      ownRunner_(std::make_unique<InlineTaskRunner>()),
      provider_(*ownProvider_),
      runner_(*ownRunner_) {}

ViewerController::ViewerController(std::string programDir, ViewerView& view,
                                   const SiteProvider& provider, TaskRunner& runner)
    : programDir_(std::move(programDir)), view_(view), provider_(provider), runner_(runner) {}

ViewerController::~ViewerController() = default;

void ViewerController::runAsync(std::function<void()> work,
                                std::function<void(std::exception_ptr)> done) {
    auto failure = std::make_shared<std::exception_ptr>();
    runner_.Run(
        [work = std::move(work), failure] {
            try {
                work();
            } catch (...) {
                *failure = std::current_exception();
            }
        },
        [done = std::move(done), failure] { done(*failure); });
}

void ViewerController::FormCreate(const StartupArguments& arguments) {
    view_.showAndPaint();
    siteFiles_.clear();
    catalog_.clear();
    entries_.clear();
    arguments_ = arguments;
    refresh(RefreshFor::StartUp);
}

void ViewerController::UpdateSiteListClick(bool byUser) {
    refresh(byUser ? RefreshFor::User : RefreshFor::Nobody);
}

void ViewerController::refresh(RefreshFor purpose) {
    const std::uint64_t ticket = ++tickets_->refresh;
    std::weak_ptr<Tickets> alive = tickets_;
    auto scan = std::make_shared<CatalogScan>();
    // Only the last request's completion says that the reading is over.
    view_.catalogReading(true);
    runAsync([&provider = provider_, scan] { *scan = provider.Scan(); },
             [this, alive, ticket, scan, purpose](std::exception_ptr failure) {
                 const auto tickets = alive.lock();
                 if (!tickets || tickets->refresh != ticket) return;
                 view_.catalogReading(false);
                 if (failure) std::rethrow_exception(failure);
                 applyCatalog(*scan, purpose);
             });
}

void ViewerController::applyCatalog(CatalogScan& scan, RefreshFor purpose) {
    catalog_ = std::move(scan.items);
    siteFiles_.clear();
    std::vector<std::string> captions;
    for (const CatalogItem& item : catalog_) {
        siteFiles_.push_back(item.name);
        captions.push_back(item.caption);
    }
    view_.fillSiteChooser(captions);
    if (!scan.problems.empty()) view_.reportCatalogProblems(scan.problems);
    if (purpose == RefreshFor::User) {
        view_.selectSiteChooserIndex(0);
        SiteListSelect();
    } else if (purpose == RefreshFor::StartUp) {
        continueStartUp();
    }
}

int FindCatalogSite(const std::vector<CatalogItem>& catalog, const std::string& argument) {
    const std::string name = SiteFileName(argument);
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        if (SameTextIgnoringCase(catalog[i].name, name)) return static_cast<int>(i);
    }
    if (argument.empty()) return -1;
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        const std::string& stem = catalog[i].stem;
        if (!stem.empty() && (SameTextIgnoringCase(stem, argument) ||
                              SameTextIgnoringCase(catalog[i].name, argument)))
            return static_cast<int>(i);
    }
    return -1;
}

int ViewerController::FindSite(const std::string& argument) const {
    return FindCatalogSite(catalog_, argument);
}

void ViewerController::continueStartUp() {
    view_.selectSiteChooserIndex(FindSite(arguments_.site));
    if (view_.siteChooserIndex() == -1) view_.selectSiteChooserIndex(0);
    selectSite([this] { selectEntryArgument(); });
}

void ViewerController::selectEntryArgument() {
    if (arguments_.entry.empty()) return;
    for (NodeId node = outline_.first(); node != kNoNode; node = outline_.next(node)) {
        if (outline_.imageIndex(node) == 1 && NamesEntry(outline_.text(node), arguments_)) {
            view_.selectOutlineNode(node);
            return;
        }
    }
}

void ViewerController::ShowSiteEntry(std::size_t catalogIndex, NodeId node, const std::string& name) {
    ShowSite(catalogIndex, [this, node, name] { selectEntry(node, name); });
}

void ViewerController::ShowSite(std::size_t catalogIndex, std::function<void()> then) {
    if (catalogIndex >= catalog_.size()) throw EStringListError(static_cast<long long>(catalogIndex));
    const bool current = hasCurrent_ && static_cast<std::size_t>(view_.siteChooserIndex()) == catalogIndex &&
                         current_.path == catalog_[catalogIndex].path;
    if (current) {
        if (then) then();
        return;
    }
    view_.selectSiteChooserIndex(static_cast<int>(catalogIndex));
    selectSite(std::move(then));
}

void ViewerController::selectEntry(NodeId node, const std::string& name) {
    if (node < outline_.size() && outline_.imageIndex(node) == 1 && outline_.text(node) == name) {
        view_.selectOutlineNode(node);
        return;
    }
    for (NodeId n = outline_.first(); n != kNoNode; n = outline_.next(n)) {
        if (outline_.imageIndex(n) == 1 && outline_.text(n) == name) {
            view_.selectOutlineNode(n);
            return;
        }
    }
}

void ViewerController::SiteListSelect() { selectSite({}); }

void ViewerController::selectSite(std::function<void()> then) {
    const int index = view_.siteChooserIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= catalog_.size()) {
        OutlineSwitchGuard guard(view_);
        throw EStringListError(index);
    }
    const std::uint64_t ticket = ++tickets_->load;
    std::weak_ptr<Tickets> alive = tickets_;
    auto item = std::make_shared<CatalogItem>(catalog_[static_cast<std::size_t>(index)]);
    auto content = std::make_shared<std::unique_ptr<SiteContent>>();
    view_.siteReading(true);
    runAsync([&provider = provider_, item, content] { *content = provider.Load(*item); },
             [this, alive, ticket, item, content, then = std::move(then)](std::exception_ptr failure) {
                 const auto tickets = alive.lock();
                 if (!tickets || tickets->load != ticket) return;
                 view_.siteReading(false);
                 {
                     OutlineSwitchGuard guard(view_);
                     if (failure) std::rethrow_exception(failure);
                     applySite(*item, **content);
                 }
                 if (then) then();
             });
}

void ViewerController::applySite(const CatalogItem& item, SiteContent& content) {
    if (content.hasHeaderLine) {
        SetSiteHeader(content.headerLine);
        if (!content.headerLine.empty()) siteFolder_ = item.folder;
    } else {
        view_.setSiteCaption(content.caption);
        currentSite_.HomeURL = content.homeUrl;
        currentSite_.BaseURL = content.baseUrl;
        siteFolder_ = item.folder;
    }
    current_ = item;
    hasCurrent_ = true;
    pathsByNode_ = !content.hasHeaderLine;
    outline_.TakeFrom(content.outline);
    if (content.entriesBuilt) entries_ = std::move(content.entries);
    if (!content.outlineFailure) return;
    if (!content.entriesBuilt) std::rethrow_exception(content.outlineFailure);
    // The site is whole but for what the notice names: said once, and what
    // was asked of the site (an entry, a hit) goes on.
    if (!noticed_.insert(item.path).second) return;
    try {
        std::rethrow_exception(content.outlineFailure);
    } catch (const std::exception& notice) {
        view_.reportSiteNotice(notice);
    }
}

void ViewerController::SetSiteHeader(const std::string& header) {
    if (header.empty()) {
        view_.setSiteCaption({});
        return;
    }
    std::string buffer = header;
    auto field = [](const char* f) { return f ? std::string(f) : std::string(); };
    const std::string caption = field(NextField(buffer.data(), "|"));
    view_.setSiteCaption(caption);
    currentSite_.HomeURL = field(NextField(nullptr, "|"));
    currentSite_.BaseURL = field(NextField(nullptr, ""));
}

void ViewerController::TreeViewChange(NodeId node) {
    if (node == kNoNode || node >= outline_.size() || outline_.imageIndex(node) <= 0) return;
    const std::string path = pathsByNode_ ? std::string(entries_.PathOfNode(node))
                                          : entries_.EntryPath(outline_.text(node));
    view_.Navigate(currentSite_.BaseURL + path);
}

void ViewerController::FormDestroy() {
    // Whatever is still being read is not wanted any more.
    ++tickets_->refresh;
    ++tickets_->load;
    siteFiles_.clear();
    catalog_.clear();
    entries_.clear();
}

}  // namespace morvex
