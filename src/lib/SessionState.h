#pragma once

// What the viewer showed when it was last closed, kept apart from the
// settings file in $XDG_STATE_HOME/morvexviewer/session.ini:
//
//   [Session]
//   Site=html.lst
//   Page=file:///opt/morvexviewer/html/title.html
//   [Zoom]
//   html.lst=125
//   [Visits]
//   file:///opt/morvexviewer/html/title.html=<title>%20要素
//   [Tabs]
//   Current=2
//   1.Page=file:///opt/morvexviewer/html/a.html
//   1.Zoom=100
//   1.Site=html.lst
//   2.Page=…
//
// [Tabs] lists every tab of the window, from 1, and which one was shown;
// [Session] names the shown tab's site and page as it always did, so that a
// file without [Tabs] (or a program that skips it) gives one tab.
// Lines end at LF (a CR before it is dropped). Values and zoom names are
// stored with '%', '=', '[', ']', ';', '#', space and control bytes written as
// %XX, so that any file name and any address survive. Empty lines and lines
// starting with ';' or '#' are skipped; unknown sections and keys are skipped
// too, for later versions. Anything else that does not fit makes the whole
// file count as corrupt, and a corrupt file is ignored as a missing one is.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// A page visited lately: its address and its title.
struct SessionVisit {
    std::string address;
    std::string title;
    friend bool operator==(const SessionVisit&, const SessionVisit&) = default;
};

// A tab of the window: its page, zoom level and the site the page is of.
struct SessionTab {
    std::string address;
    int zoomPercent = 100;
    std::string site;
    friend bool operator==(const SessionTab&, const SessionTab&) = default;
};

inline constexpr std::size_t kMaxSessionTabs = 1000;

struct SessionState {
    std::string site;  // the file name of the site shown
    std::string page;  // the address of the page shown
    // The zoom level of each site that had one other than 100, in percent.
    std::map<std::string, int> zoomPercent;
    // The pages visited lately, the latest first, for the start page.
    std::vector<SessionVisit> visits;
    // The window's tabs in order, and the shown one's index; no tabs: one tab.
    std::vector<SessionTab> tabs;
    std::size_t currentTab = 0;

    friend bool operator==(const SessionState&, const SessionState&) = default;
};

inline constexpr int kMinZoomPercent = 25;
inline constexpr int kMaxZoomPercent = 500;
// Larger files are not session files.
inline constexpr std::size_t kMaxSessionFileSize = 1 << 20;

// nullopt when the text is corrupt.
std::optional<SessionState> ParseSession(std::string_view text);
std::string FormatSession(const SessionState& state);

// $XDG_STATE_HOME/morvexviewer/session.ini
std::string SessionPath();

// The session in the file; nullopt when it is missing, not a regular file,
// unreadable, too large or corrupt.
std::optional<SessionState> ReadSessionFile(const std::string& path);

// Writes the file through a temporary file beside it, renamed over it once
// complete, so that a failed save leaves the old file as it was; makes the
// folder when it is missing. Returns whether the file was written.
bool WriteSessionFile(const std::string& path, const SessionState& state);

}  // namespace morvex
