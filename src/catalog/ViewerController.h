#pragma once

#include <string>
#include <vector>

#include "CommandLine.h"
#include "Outline.h"
#include "ViewerView.h"

namespace morvex {

struct TCurrentSiteInformation {
    std::string HomeURL;
    std::string BaseURL;
};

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
};

// The logic of the main window, told apart from its controls: the site catalog,
// the current site and the start-up driven by the command line.
class ViewerController : public ViewerActions {
public:
    // `programDir` ends in exactly one "/"; site list files are found and
    // opened only there.
    ViewerController(std::string programDir, ViewerView& view);

    void FormCreate(const StartupArguments& arguments) override;
    void UpdateSiteListClick(bool byUser) override;
    void SiteListSelect() override;
    void TreeViewChange(NodeId node) override;
    void SetSiteHeader(const std::string& header);
    void FormDestroy() override;

    const std::string& ProgramDir() const { return programDir_; }
    const std::vector<std::string>& SiteFiles() const { return siteFiles_; }
    const TCurrentSiteInformation& CurrentSite() const override { return currentSite_; }
    const EntryTable& Entries() const { return entries_; }
    const Outline& outline() const override { return outline_; }
    Outline& outline() override { return outline_; }

private:
    std::string programDir_;
    ViewerView& view_;
    std::vector<std::string> siteFiles_;
    TCurrentSiteInformation currentSite_;
    Outline outline_;
    EntryTable entries_;
};

}  // namespace morvex
