#include "FullTextIndexer.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QSet>

#include "FullTextIndex.h"
#include "PageExtractor.h"
#include "PageText.h"
#include "SitePages.h"

namespace morvex {
namespace {

// The indexer yields to everything else the machine does: reading pages and
// building the index may take minutes, and nothing waits for it.
void LowerThisThreadsPriority() {
#if defined(__linux__)
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 10);
#endif
}

constexpr qint64 kCommitEveryMs = 1000;
constexpr qint64 kReportEveryMs = 100;

}  // namespace

struct FullTextIndexer::SitePages {
    std::string site;
    std::vector<QUrl> pages;
    bool read = false;  // false: the site could not be read; its pages stay as they were
};

FullTextIndexer::FullTextIndexer(std::string databasePath, PageReaders readers, QObject* parent)
    : QObject(parent), databasePath_(std::move(databasePath)), readers_(std::move(readers)) {
    thread_ = std::thread([this] { run(); });
}

FullTextIndexer::~FullTextIndexer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        ++generation_;
    }
    changed_.notify_all();
    thread_.join();
}

void FullTextIndexer::Start(std::shared_ptr<const SiteProvider> provider, std::vector<CatalogItem> catalog) {
    {
        std::lock_guard lock(mutex_);
        pending_ = Job{std::move(provider), std::move(catalog)};
        ++generation_;
        done_ = 0;
        total_ = 0;
    }
    changed_.notify_all();
}

int FullTextIndexer::Done() const {
    std::lock_guard lock(mutex_);
    return done_;
}

int FullTextIndexer::Total() const {
    std::lock_guard lock(mutex_);
    return total_;
}

bool FullTextIndexer::Building() const {
    std::lock_guard lock(mutex_);
    return running_ || pending_;
}

bool FullTextIndexer::WaitForDone(int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return !running_ && !pending_; });
}

std::string FullTextIndexer::LastFailure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

void FullTextIndexer::run() {
    LowerThisThreadsPriority();
    for (;;) {
        Job job;
        std::uint64_t generation = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || pending_; });
            if (stopping_) return;
            job = std::move(*pending_);
            pending_.reset();
            generation = generation_;
            running_ = true;
            failure_.clear();
        }
        index(job, generation);
        {
            std::lock_guard lock(mutex_);
            running_ = false;
        }
        changed_.notify_all();
    }
}

bool FullTextIndexer::overtaken(std::uint64_t generation) const {
    std::lock_guard lock(mutex_);
    return generation != generation_;
}

void FullTextIndexer::report(int done, int total) {
    {
        std::lock_guard lock(mutex_);
        if (pending_) return;  // a newer run counts from zero
        done_ = done;
        total_ = total;
    }
    emit progressed(done, total);
}

const PageReader* FullTextIndexer::readerFor(const QUrl& address) const {
    for (const auto& reader : readers_) {
        if (reader && reader->Handles(address)) return reader.get();
    }
    return nullptr;
}

void FullTextIndexer::index(const Job& job, std::uint64_t generation) {
    FullTextIndex db(databasePath_);
    // A file found damaged while it is written is made anew once, and the
    // run starts over on the empty index.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (attempt == 0) {
                db.OpenForWriting();
            } else {
                db.Recreate();
            }
            indexOnce(db, job, generation);
            return;
        } catch (const DatabaseError& failure) {
            if (failure.damaged() && attempt == 0) continue;
            std::lock_guard lock(mutex_);
            failure_ = failure.what();
            return;
        }
    }
}

std::vector<FullTextIndexer::SitePages> FullTextIndexer::pagesOf(const Job& job,
                                                                 std::uint64_t generation) const {
    std::vector<SitePages> sites;
    for (const CatalogItem& item : job.catalog) {
        if (overtaken(generation)) break;
        SitePages site{item.path, {}, false};
        try {
            const std::unique_ptr<SiteContent> content = job.provider->Load(item);
            for (const QUrl& page : PagesOfSite(item, *content)) {
                if (readerFor(page)) site.pages.push_back(page);
            }
            site.read = true;
        } catch (const std::exception&) {
            // Reported when the user chooses the site; its pages stay indexed.
        }
        sites.push_back(std::move(site));
    }
    return sites;
}

void FullTextIndexer::indexOnce(FullTextIndex& db, const Job& job, std::uint64_t generation) {
    const std::vector<SitePages> sites = pagesOf(job, generation);
    if (overtaken(generation)) return;
    int total = 0;
    for (const SitePages& site : sites) total += int(site.pages.size());
    report(0, total);

    std::vector<std::string> listed;
    for (const CatalogItem& item : job.catalog) listed.push_back(item.path);
    db.Begin();
    db.KeepOnlySites(listed);

    // What changed: pages gone leave at once, new and changed ones are read.
    struct Change {
        const std::string* site;
        QString key;
        PageStamp stamp;
        std::int64_t knownId;  // 0: new
    };
    std::vector<Change> changes;
    std::vector<PageExtractor::Page> toRead;
    QSet<QString> claimed;  // a page that two sites lead to is indexed once
    for (const SitePages& site : sites) {
        if (!site.read) continue;
        QHash<QString, FullTextIndex::StoredPage> stored = db.PagesOfSite(site.site);
        for (const QUrl& page : site.pages) {
            const QString key = page.toString(QUrl::FullyEncoded);
            const bool known = stored.contains(key);
            const FullTextIndex::StoredPage before = known ? stored.take(key) : FullTextIndex::StoredPage{};
            if (claimed.contains(key)) continue;
            claimed.insert(key);
            const PageReader* reader = readerFor(page);
            const std::optional<PageStamp> stamp = reader->Stamp(page);
            if (!stamp) {
                if (known) db.RemovePage(before.id);
            } else if (!known || before.stamp != *stamp) {
                changes.push_back(Change{&site.site, key, *stamp, known ? before.id : 0});
                toRead.push_back(PageExtractor::Page{reader, page});
            }
        }
        // Pages the site no longer leads to.
        for (const FullTextIndex::StoredPage& gone : std::as_const(stored)) db.RemovePage(gone.id);
    }

    int done = total - int(changes.size());
    report(done, total);
    PageExtractor extractor(std::move(toRead));
    QElapsedTimer sinceCommit, sinceReport;
    sinceCommit.start();
    sinceReport.start();
    for (const Change& change : changes) {
        if (overtaken(generation)) break;
        const std::optional<PageText> text = extractor.Next();
        if (text) {
            db.PutPage(change.key, *change.site, change.stamp, *text);
        } else if (change.knownId != 0) {
            db.RemovePage(change.knownId);
        }
        ++done;
        if (sinceCommit.elapsed() >= kCommitEveryMs) {
            db.Commit();
            db.Begin();
            sinceCommit.restart();
        }
        if (sinceReport.elapsed() >= kReportEveryMs) {
            report(done, total);
            sinceReport.restart();
        }
    }
    db.Commit();
    report(done, total);
}

}  // namespace morvex
