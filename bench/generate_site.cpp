// generate_site FILE [LINES]: writes a large site list for trying the viewer
// (and its benchmarks) on a huge outline. Default: 1,000,000 lines.
#include <cstdio>
#include <cstdlib>

#include "SiteGenerator.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [LINES]\n", argv[0]);
        return 2;
    }
    const std::size_t lines = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000;
    if (!WriteFile(argv[1], MakeSiteListText(lines))) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
