// A site list file of any contents, read the way the viewer reads it: the
// catalog takes the caption from its first line, then ReadSiteList, the
// header's fields, LoadOutline, and EntryPath for every node.
//
// The input is the file. It is checked against a model written a different
// way from the loader:
// - the lines are the text before its first NUL, with CR LF and lone CR turned
//   into LF and split at LF (a final line end starts no further line); no
//   line means the list-index error;
// - the catalog's caption is the first line up to its first LF or Ctrl-Z,
//   CRs left out, cut at the first "|" (no "|" gives an empty caption);
// - the outline walk visits as many nodes as lines were loaded: all body
//   lines, or those before the first level jump, which fails with that line's
//   level and text; the tree's children lists, parents, rows and depths agree
//   with the walk and with the indentation;
// - after a load that completed, entry nodes show their names and the table
//   holds their lines in order; every node's EntryPath equals the path of the
//   last entry of its name, letter case ignored; after a level jump no node is
//   marked and the table still holds the previous site's entries.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Errors.h"
#include "FuzzSupport.h"
#include "Outline.h"
#include "SiteList.h"
#include "ViewerController.h"
#include "../tests/support/CatalogView.h"

namespace {

using morvex::NodeId;

struct CountingObserver : morvex::OutlineObserver {
    int aboutToReset = 0;
    int reset = 0;
    void outlineAboutToReset() override { ++aboutToReset; }
    void outlineReset() override { ++reset; }
};

using morvex::test::CatalogView;

std::string Upper(std::string_view s) {
    std::string upper(s);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

std::vector<std::string> ModelLines(std::string_view bytes) {
    std::string text(bytes.substr(0, bytes.find('\0')));
    std::string unified;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            unified += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            unified += text[i];
        }
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t lf; (lf = unified.find('\n', start)) != std::string::npos; start = lf + 1) {
        lines.push_back(unified.substr(start, lf - start));
    }
    if (start < unified.size()) lines.push_back(unified.substr(start));
    return lines;
}

// The text before the first "|" of the catalog's first line, or nothing.
// That line ends at the first LF or Ctrl-Z, and its CRs are left out.
std::string ModelCaption(std::string_view bytes) {
    std::string line;
    for (char c : bytes.substr(0, bytes.find_first_of("\n\x1a"))) {
        if (c != '\r') line += c;
    }
    line.resize(line.find('\0') == std::string::npos ? line.size() : line.find('\0'));
    const std::size_t bar = line.find('|');
    return bar == std::string::npos ? std::string() : line.substr(0, bar);
}

// Tabs and spaces in front of the text, one level each.
std::size_t Level(std::string_view line) {
    const std::size_t text = line.find_first_not_of("\t ");
    return text == std::string_view::npos ? line.size() : text;
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::write(fd, data, size) == static_cast<ssize_t>(size));
    ::close(fd);
}

// The viewer's way through the file must end where the direct one did, with
// the same outline and entries.
void CheckTheViewer(const fuzz::ScratchFile& file, std::string_view bytes, const morvex::SiteListText* site,
                    const morvex::Outline& outline, const morvex::EntryTable& entries, bool completes) {
    CatalogView view;
    morvex::ViewerController controller(file.folder, view);
    bool switched = false;
    try {
        controller.UpdateSiteListClick(true);
        switched = true;
    } catch (const morvex::EStringListError&) {
        FUZZ_CHECK(site == nullptr);
    } catch (const morvex::ETreeViewError&) {
        FUZZ_CHECK(site != nullptr && !completes);
    }
    FUZZ_CHECK(view.sites == std::vector<std::string>{ModelCaption(bytes)});
    if (site == nullptr) return;
    FUZZ_CHECK(switched == completes);

    // The header's fields: caption "|" home "|" base, where a missing "|"
    // gives an empty field and leaves the rest to the next one.
    const std::string_view header = site->header();
    if (!header.empty()) {
        std::string_view rest = header;
        std::string fields[2];
        for (std::string& field : fields) {
            const std::size_t bar = rest.find('|');
            if (bar == std::string_view::npos) continue;
            field = rest.substr(0, bar);
            rest.remove_prefix(bar + 1);
        }
        FUZZ_CHECK(view.caption == fields[0]);
        FUZZ_CHECK(controller.CurrentSite().HomeURL == fields[1]);
        FUZZ_CHECK(controller.CurrentSite().BaseURL == rest);
    }

    const morvex::Outline& shown = controller.outline();
    FUZZ_CHECK(shown.size() == outline.size());
    for (NodeId node = 0; node < shown.size(); ++node) {
        FUZZ_CHECK(shown.text(node) == outline.text(node));
        FUZZ_CHECK(shown.imageIndex(node) == outline.imageIndex(node));
        FUZZ_CHECK(shown.parent(node) == outline.parent(node));
    }
    if (completes) {
        FUZZ_CHECK(controller.Entries().size() == entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) FUZZ_CHECK(controller.Entries().item(i) == entries.item(i));
    } else {
        FUZZ_CHECK(controller.Entries().size() == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchFile file("site.lst");
    WriteFile(file.path, data, size);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = ModelLines(bytes);

    morvex::SiteListText site;
    try {
        site = morvex::ReadSiteList(file.path);
    } catch (const morvex::EStringListError& error) {
        FUZZ_CHECK(lines.empty());
        FUZZ_CHECK(std::string(error.what()).ends_with("(0)"));
        CheckTheViewer(file, bytes, nullptr, morvex::Outline(), morvex::EntryTable(), false);
        return 0;
    }
    FUZZ_CHECK(!lines.empty());
    FUZZ_CHECK(site.header() == lines[0]);
    const std::vector<std::string_view> split = site.Lines();
    FUZZ_CHECK(split.size() == lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) FUZZ_CHECK(split[i] == lines[i]);

    // The model of the outline: how far the load gets and each node's depth.
    const std::size_t body = lines.size() - 1;
    std::vector<std::size_t> depth;
    std::size_t jump = body;  // index of the first body line with a level jump
    for (std::size_t i = 0; i < body; ++i) {
        const std::size_t level = Level(lines[i + 1]);
        if (i > 0 && level > depth.back() + 1) {
            jump = i;
            break;
        }
        depth.push_back(i == 0 ? 0 : level);
    }
    const bool completes = jump == body;

    // The outline and table start out holding another site, so that a failed
    // load can be seen to leave the table alone.
    morvex::Outline outline;
    morvex::EntryTable entries;
    morvex::LoadOutline(morvex::SplitSiteList("previous\nold=kept.htm\n"), outline, entries);
    CountingObserver observer;
    outline.setObserver(&observer);
    try {
        morvex::LoadOutline(site, outline, entries);
        FUZZ_CHECK(completes);
    } catch (const morvex::ETreeViewError& error) {
        FUZZ_CHECK(!completes);
        const std::string& line = lines[jump + 1];
        const std::size_t level = Level(line);
        FUZZ_CHECK(error.quoted() == line.substr(level));
        FUZZ_CHECK(error.after() == "\" の階層 (" + std::to_string(level) + ") が不正です");
    }
    FUZZ_CHECK(observer.aboutToReset == 1 && observer.reset == 1);

    // As many nodes as lines were loaded, in the walk and in the tree.
    FUZZ_CHECK(outline.size() == jump);
    std::size_t walked = 0;
    for (NodeId node = outline.first(); node != morvex::kNoNode; node = outline.next(node)) {
        FUZZ_CHECK(node == walked);
        ++walked;
    }
    FUZZ_CHECK(walked == jump);

    // The same order from the children lists, without recursion: a deep
    // outline must not need a deep stack here either.
    struct Place {
        NodeId parent;
        std::size_t row;
    };
    std::vector<Place> stack{{morvex::kNoNode, 0}};
    NodeId expected = 0;
    while (!stack.empty()) {
        Place& place = stack.back();
        if (place.row == outline.childCount(place.parent)) {
            stack.pop_back();
            continue;
        }
        const NodeId node = outline.child(place.parent, place.row);
        FUZZ_CHECK(node == expected);
        FUZZ_CHECK(outline.parent(node) == place.parent);
        FUZZ_CHECK(outline.row(node) == place.row);
        FUZZ_CHECK(outline.depth(node) == depth[node]);
        FUZZ_CHECK(stack.size() - 1 == depth[node]);
        FUZZ_CHECK(outline.selectedIndex(node) == 0);
        ++place.row;
        ++expected;
        stack.push_back({node, 0});
    }
    FUZZ_CHECK(expected == jump);

    // Texts, marks and the entry table.
    std::vector<std::string> items;
    std::map<std::string, std::string> lastPath;  // upper-cased name -> path
    for (NodeId node = 0; node < jump; ++node) {
        const std::string& line = lines[node + 1];
        const std::string text = line.substr(Level(line));
        const std::size_t eq = text.find('=');
        if (completes && eq != std::string::npos) {
            FUZZ_CHECK(outline.text(node) == text.substr(0, eq));
            FUZZ_CHECK(outline.imageIndex(node) == 1);
            items.push_back(text);
            lastPath[Upper(text.substr(0, eq))] = text.substr(eq + 1);
        } else {
            FUZZ_CHECK(outline.text(node) == text);
            FUZZ_CHECK(outline.imageIndex(node) == 0);
        }
    }
    if (completes) {
        FUZZ_CHECK(entries.size() == items.size());
        for (std::size_t i = 0; i < items.size(); ++i) FUZZ_CHECK(entries.item(i) == items[i]);

        for (NodeId node = 0; node < outline.size(); ++node) {
            const std::string_view name = outline.text(node);
            const auto found = lastPath.find(Upper(name));
            const std::string path = entries.EntryPath(name);
            FUZZ_CHECK(path == (found == lastPath.end() ? std::string() : found->second));
            // The same name in the other letter case finds the same entry.
            std::string lower(name);
            for (char& c : lower) {
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            }
            FUZZ_CHECK(entries.EntryPath(lower) == path);
        }
    } else {
        FUZZ_CHECK(entries.size() == 1 && entries.item(0) == "old=kept.htm");
        FUZZ_CHECK(entries.EntryPath("OLD") == "kept.htm");
    }

    CheckTheViewer(file, bytes, &site, outline, entries, completes);
    return 0;
}
