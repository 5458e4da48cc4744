// The window while it reads, offscreen, against the core in the same run
// (bench/RatioBench.h: warm-up, alternating order, medians, spread):
//   stall      the longest a 1 ms timer of the event loop waited while a
//              4,000,000-line site was chosen, and while a catalog of 10,000
//              site lists was refreshed                          (<= 50 ms)
//   select     a 1,000,000-line site chosen until its outline is painted,
//              against the core's load of the same file          (<= 1.15x)
//   refresh    10,000 site lists refreshed until the chooser is painted,
//              against the core's catalog scan                    (<= 1.25x)
//   click      the first click on an entry after a site was chosen (<= 16 ms)
//
// The whole run keeps to one processor (MORVEX_BENCH_ALL_CPUS=1 lifts that):
// the window reads on a worker thread and the core's baseline runs on the
// main thread, and on a machine whose processors differ in speed (this VM's
// two differ by a third) each ratio otherwise depended on where the threads
// happened to run, 0.8x one run and 1.4x the next.
#include <sched.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <memory>

#include "FullTextIndexer.h"
#include "KeywordIndexBuilder.h"
#include "MorvexMainForm.h"
#include "OutlineModel.h"
#include "OutlineTreeView.h"
#include "RatioBench.h"
#include "SearchPresenter.h"
#include "SiteChooser.h"
#include "SiteGenerator.h"
#include "SiteListProvider.h"

namespace {

using namespace morvex;
using namespace morvex::bench;

// The worst lateness of a 1 ms timer while `action` runs and until `done`.
class StallMeter : public QObject {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            worst_ = std::max(worst_, now - last_ - 1000000);
            last_ = now;
        });
    }
    template <typename Action, typename Done>
    double measureMs(Action action, Done done) {
        worst_ = 0;
        clock_.start();
        last_ = 0;
        timer_.start();
        action();
        while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        timer_.stop();
        // The last step up to now counts too.
        worst_ = std::max(worst_, clock_.nsecsElapsed() - last_ - 1000000);
        return double(worst_) / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
};

struct Folders {
    ScratchFolder sites;    // html.lst and the large sites
    ScratchFolder catalog;  // 10,000 small site lists
    ScratchFolder cache;    // the search indexes of the windows
    Folders() {
        WriteFile(sites.path() + "a.lst", "Small|index.htm|ref/\r\nTop\r\n a=a.htm\r\n");
        WriteFile(sites.path() + "large.lst", MakeSiteListText(1000000));
        WriteFile(sites.path() + "huge.lst", MakeSiteListText(4000000));
        for (int i = 0; i < 10000; ++i)
            WriteFile(catalog.path() + "site" + std::to_string(i) + ".lst",
                      "Site " + std::to_string(i) + "|index.htm|ref/\r\nTop\r\n a=a.htm\r\n");
    }
};

const Folders& folders() {
    static const Folders f;
    return f;
}

// Until the window's search indexes have been idle for a fifth of a second.
void waitForIndexes(TMorvexMainForm& form) {
    for (int idle = 0; idle < 10;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(20);
        const bool building = form.search().keywords().Building() || form.search().fullText().Building();
        idle = building ? 0 : idle + 1;
    }
}

std::unique_ptr<TMorvexMainForm> window(const std::string& dir) {
    MainFormOptions options;
    options.programDir = dir;
    options.settingsPath = dir + "ui_bench.ini";
    options.startBrowserEngine = false;
    options.provider = std::make_shared<SiteListProvider>(std::vector<std::string>{dir});
    // The indexes go to the scratch folder, not the user's cache, and the
    // measuring starts once they are built: the window as it is after its
    // first start, not while it indexes millions of entries beside it.
    static int windows = 0;
    const std::string cache = folders().cache.path() + std::to_string(++windows);
    options.search = SearchPlaces{cache + "-keywords/", cache + "-fulltext.sqlite", {}};
    auto form = std::make_unique<TMorvexMainForm>(std::move(options));
    while (form->isReading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    waitForIndexes(*form);
    return form;
}

// Chooses the site with the given file name and waits until it is painted.
void choose(TMorvexMainForm& form, const std::string& name) {
    const auto& catalog = form.controller().Catalog();
    int index = 0;
    while (index < int(catalog.size()) && catalog[std::size_t(index)].name != name) ++index;
    bool ended = false;
    QMetaObject::Connection c = QObject::connect(&form, &TMorvexMainForm::siteReadingEnded, &form,
                                                 [&ended] { ended = true; });
    form.SiteList->setCurrentIndex(index);
    emit form.SiteList->activated(index);
    while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(c);
    form.TreeView->viewport()->repaint();
}

void BM_Stalls(benchmark::State& state) {
    auto form = window(folders().sites.path());
    auto big = window(folders().catalog.path());
    StallMeter meter;
    for (auto _ : state) {
        std::vector<double> site, refresh;
        for (int round = 0; round < 5; ++round) {
            choose(*form, "a.lst");
            bool ended = false;
            auto c = QObject::connect(form.get(), &TMorvexMainForm::siteReadingEnded, form.get(),
                                      [&ended] { ended = true; });
            site.push_back(meter.measureMs(
                [&] {
                    const int index = 2;  // a, huge, large
                    form->SiteList->setCurrentIndex(index);
                    emit form->SiteList->activated(index);
                },
                [&] { return ended; }));
            QObject::disconnect(c);
            refresh.push_back(meter.measureMs(
                [&] { big->UpdateSiteList->click(); }, [&] { return !big->isReading(); }));
        }
        ReportValue(state, "stall choosing 4e6 lines", *std::max_element(site.begin(), site.end()),
                    "ms", 50);
        ReportValue(state, "stall refresh 10,000 lists",
                    *std::max_element(refresh.begin(), refresh.end()), "ms", 50);
    }
}
BENCHMARK(BM_Stalls)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SelectUntilPainted(benchmark::State& state) {
    auto form = window(folders().sites.path());
    const std::string path = folders().sites.path() + "large.lst";
    for (auto _ : state) {
        const Ratio ratio = MeasureRatio(
            [&] { benchmark::DoNotOptimize(SiteListProvider::LoadSiteList(path)); },
            [&] {
                choose(*form, "a.lst");  // untimed would be better; it is tiny
                choose(*form, "large.lst");
            });
        Report(state, "site chosen until painted", ratio, 1.15);
    }
}
BENCHMARK(BM_SelectUntilPainted)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RefreshUntilPainted(benchmark::State& state) {
    auto form = window(folders().catalog.path());
    SiteListProvider core({folders().catalog.path()});
    for (auto _ : state) {
        const Ratio ratio = MeasureRatio([&] { benchmark::DoNotOptimize(core.Scan()); },
                                         [&] {
                                             form->UpdateSiteList->click();
                                             while (form->isReading())
                                                 QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                                             form->SiteList->repaint();
                                         },
                                         11, 2,
                                         // Each refresh indexes the catalog again.
                                         [&] { waitForIndexes(*form); });
        Report(state, "refresh 10,000 until painted", ratio, 1.25);
    }
}
BENCHMARK(BM_RefreshUntilPainted)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FirstClick(benchmark::State& state) {
    auto form = window(folders().sites.path());
    for (auto _ : state) {
        std::vector<double> times;
        for (int round = 0; round < 11; ++round) {
            choose(*form, round % 2 ? "large.lst" : "huge.lst");
            // The first entry of the first section: the path a click takes.
            const QModelIndex entry = form->outlineModel().index(
                0, 0, form->outlineModel().index(0, 0, form->outlineModel().index(0, 0)));
            times.push_back(TimeOnce([&] { form->TreeView->setCurrentIndex(entry); }));
        }
        ReportValue(state, "first click in the window", Quantile(times, 0.5) * 1e3, "ms", 16);
    }
}
BENCHMARK(BM_FirstClick)->Unit(benchmark::kMillisecond)->Iterations(1);

// Every thread made from here on inherits the main thread's processor set.
void KeepToOneProcessor() {
    if (qEnvironmentVariableIntValue("MORVEX_BENCH_ALL_CPUS") == 1) return;
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
        return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    KeepToOneProcessor();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
