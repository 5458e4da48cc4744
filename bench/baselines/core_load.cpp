// Baseline: the core library reading a site list file and building its
// outline and entry table, as the site selection does; prints microseconds.
#include <chrono>
#include <cstdio>

#include "EntryTable.h"
#include "Outline.h"
#include "SiteList.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SITE.lst\n", argv[0]);
        return 2;
    }
    morvex::Outline outline;
    morvex::EntryTable entries;
    const auto start = std::chrono::steady_clock::now();
    const morvex::SiteListText site = morvex::ReadSiteList(argv[1]);
    morvex::LoadOutline(site, outline, entries);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()));
    return outline.size() > 0 ? 0 : 1;
}
