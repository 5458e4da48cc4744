#pragma once

namespace morvex {

class TMorvexMainForm;

// Only in builds for bench/launch_bench.sh: prints on stderr, in microseconds
// since the epoch, when the window is first painted after its start-up
// ("ready") and when its first page has finished loading ("loaded"). With
// MORVEX_TRACE_SELECT naming a site's caption, it chooses that site 2 s later and
// prints when the choice began and when its outline was painted.
void TraceLaunch(TMorvexMainForm& window);

}  // namespace morvex
