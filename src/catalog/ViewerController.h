#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "EntryTable.h"
#include "Outline.h"
#include "SiteProvider.h"
#include "TaskRunner.h"
#include "ViewerView.h"

namespace morvex {

struct TCurrentSiteInformation {
    std::string HomeURL;
    std::string BaseURL;
};

// The site of the catalog that argument 1 names (its file name, ".lst"
// added when it has none, or a book's stem), letter case ignored; -1: none.
int FindCatalogSite(const std::vector<CatalogItem>& catalog, const std::string& argument);

// What the window calls on the controller; the window holds it by this
// interface so that window tests can stand in a fake.
class ViewerActions {
public:
    virtual ~ViewerActions() = default;
    virtual void FormCreate(const StartupArguments& arguments) = 0;
    virtual void UpdateSiteListClick(bool byUser) = 0;
    virtual void SiteListSelect() = 0;
    virtual void TreeViewChange(NodeId node) = 0;
    virtual void FormDestroy() = 0;
    virtual const TCurrentSiteInformation& CurrentSite() const = 0;
    virtual const Outline& outline() const = 0;
    virtual Outline& outline() = 0;
    virtual const EntryTable& Entries() const = 0;
    // The catalog in chooser order, and the site shown (nullptr before one).
    virtual const std::vector<CatalogItem>& Catalog() const = 0;
    virtual const CatalogItem* CurrentItem() const = 0;
    // The folder that the current site's relative addresses start from.
    virtual const std::string& SiteFolder() const = 0;
    // Shows an entry of any site of the catalog, as a click on it in the tree
    // would: the chooser and the outline switch to its site first (when it is
    // not the current one), then the entry's node is selected, which shows its
    // page once. `node` is where the entry was when the site was last read; if
    // the site has changed since, the first entry of that name is taken.
    virtual void ShowSiteEntry(std::size_t catalogIndex, NodeId node, const std::string& name) = 0;
    // Switches the chooser, panel 0 and the outline to a site of the catalog,
    // as choosing it would, unless it is the current one; then runs `then`,
    // once the site is in place (at once when it already was). A page of the
    // site shown by `then` is thus shown with its own site's outline.
    virtual void ShowSite(std::size_t catalogIndex, std::function<void()> then) = 0;
};

// The logic of the main window, told apart from its controls: the site catalog,
// the current site and the start-up driven by the command line. Reading the
// catalog and reading a site are handed to the task runner; their results are
// put in place on the window's thread in the order they always were, and a
// result that a later request has overtaken is dropped.
class ViewerController : public ViewerActions {
public:
    // The site lists in `programDir` (ending in exactly one "/"), read at once
    // on the caller's thread.
    ViewerController(std::string programDir, ViewerView& view);
    // Sites from `provider`, read through `runner`; both outlive the controller.
    ViewerController(std::string programDir, ViewerView& view, const SiteProvider& provider,
                     TaskRunner& runner);
    ~ViewerController() override;

    void FormCreate(const StartupArguments& arguments) override;
    void UpdateSiteListClick(bool byUser) override;
    void SiteListSelect() override;
    void TreeViewChange(NodeId node) override;
    void SetSiteHeader(const std::string& header);
    void FormDestroy() override;
    void ShowSiteEntry(std::size_t catalogIndex, NodeId node, const std::string& name) override;
    void ShowSite(std::size_t catalogIndex, std::function<void()> then) override;

    const std::string& ProgramDir() const { return programDir_; }
    const std::vector<std::string>& SiteFiles() const { return siteFiles_; }
    const TCurrentSiteInformation& CurrentSite() const override { return currentSite_; }
    const EntryTable& Entries() const override { return entries_; }
    const Outline& outline() const override { return outline_; }
    Outline& outline() override { return outline_; }
    const std::vector<CatalogItem>& Catalog() const override { return catalog_; }
    const CatalogItem* CurrentItem() const override { return hasCurrent_ ? &current_ : nullptr; }
    const std::string& SiteFolder() const override { return siteFolder_; }

    // The catalog index that argument 1 names: a site list by its file name
    // (".lst" added when it has no extension), else a book by its file name
    // or its name without the book's extension; letter case ignored. -1 when
    // none.
    int FindSite(const std::string& argument) const;

private:
    enum class RefreshFor { StartUp, User, Nobody };

    void refresh(RefreshFor purpose);
    void applyCatalog(CatalogScan& scan, RefreshFor purpose);
    void continueStartUp();
    void selectSite(std::function<void()> then);
    void applySite(const CatalogItem& item, SiteContent& content);
    void selectEntryArgument();
    void selectEntry(NodeId node, const std::string& name);
    // Runs `work` through the runner; `done` gets whatever `work` threw.
    void runAsync(std::function<void()> work, std::function<void(std::exception_ptr)> done);

    std::string programDir_;
    ViewerView& view_;
    std::unique_ptr<SiteProvider> ownProvider_;
    std::unique_ptr<TaskRunner> ownRunner_;
    const SiteProvider& provider_;
    TaskRunner& runner_;

    StartupArguments arguments_;
    std::vector<CatalogItem> catalog_;
    std::vector<std::string> siteFiles_;
    TCurrentSiteInformation currentSite_;
    CatalogItem current_;
    bool hasCurrent_ = false;
    // A book names many entries alike ("Introduction", "__all__"); each of
    // its entries leads to its own page. A site list keeps its rule: the
    // last entry of the name.
    bool pathsByNode_ = false;
    std::string siteFolder_;
    // The sites whose notice has been told in this run.
    std::set<std::string> noticed_;
    Outline outline_;
    EntryTable entries_;
    // Each request takes a ticket; a result whose ticket is not the last one
    // taken has been overtaken and is dropped. Completions hold the tickets
    // weakly: one that runs after the controller is gone does nothing.
    struct Tickets {
        std::uint64_t refresh = 0;
        std::uint64_t load = 0;
    };
    std::shared_ptr<Tickets> tickets_ = std::make_shared<Tickets>();
};

}  // namespace morvex
