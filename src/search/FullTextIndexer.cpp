#include "FullTextIndexer.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <algorithm>
#include <QSet>

#include "FullTextIndex.h"
#include "KeywordCache.h"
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
    std::optional<PageStamp> listedFrom;  // the stamp of the files the pages were listed from
};

namespace {

std::optional<PageStamp> SourceStamp(const SiteProvider& provider, const CatalogItem& item) {
    const std::optional<SiteStamp> stamp = SiteStamp::Of(item.path, provider.SourceFiles(item));
    if (!stamp) return std::nullopt;
    return PageStamp{std::int64_t(stamp->size), stamp->mtimeNs, std::int64_t(stamp->identity)};
}

}  // namespace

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
        last_ = pending_;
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

void FullTextIndexer::Repair() {
    {
        std::lock_guard lock(mutex_);
        // Every query fails until the index is mended: asked once is enough.
        if (repairAsked_ || repairing_) return;
        repairAsked_ = true;
        if (!last_ || pending_) return;
        // Asked by a query while a run may be under way: that one stops, and
        // the next one mends the index first.
        pending_ = last_;
        ++generation_;
    }
    changed_.notify_all();
}

bool FullTextIndexer::Repairing() const {
    std::lock_guard lock(mutex_);
    return repairing_;
}

int FullTextIndexer::RepairsDone() const {
    std::lock_guard lock(mutex_);
    return repairs_;
}

void FullTextIndexer::mendIfDamaged(FullTextIndex& db, bool asked) {
    // A query that met damage is believed even when the check finds none;
    // after an unclean end the check decides.
    if (!asked && (!db.LastWriterEndedUncleanly() || db.CheckIntegrity())) return;
    {
        std::lock_guard lock(mutex_);
        repairing_ = true;
        ++repairs_;
    }
    emit repairing();
    db.Repair();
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
            if (generation == generation_) repairing_ = false;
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
                bool asked = false;
                {
                    std::lock_guard lock(mutex_);
                    std::swap(asked, repairAsked_);
                }
                mendIfDamaged(db, asked);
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

std::vector<FullTextIndexer::SitePages> FullTextIndexer::pagesOf(FullTextIndex& db, const Job& job,
                                                                 std::uint64_t generation) const {
    std::vector<SitePages> sites;
    std::vector<std::vector<QUrl>> walked;  // by site: the pages of its folder it does not name
    for (const CatalogItem& item : job.catalog) {
        if (overtaken(generation)) break;
        SitePages site{item.path, {}, false, SourceStamp(*job.provider, item)};
        walked.emplace_back();
        QSet<QUrl> seen;
        auto add = [&](const QUrl& page) {
            if (page.isValid() && readerFor(page) && !seen.contains(page)) {
                seen.insert(page);
                site.pages.push_back(page);
            }
        };
        try {
            // A site whose files are as they were when all its pages were
            // indexed leads to the pages it led to then: it is not read again.
            if (site.listedFrom && db.SiteListedFrom(item.path) == site.listedFrom) {
                const QHash<QString, FullTextIndex::StoredPage> stored = db.PagesOfSite(item.path);
                std::vector<std::pair<std::int64_t, QString>> inOrder;
                for (auto it = stored.begin(); it != stored.end(); ++it) inOrder.emplace_back(it->id, it.key());
                std::sort(inOrder.begin(), inOrder.end());
                for (const auto& [id, url] : inOrder) add(QUrl(url));
            } else {
                const std::unique_ptr<SiteContent> content = job.provider->Load(item);
                for (const QUrl& page : PagesOfSite(item, *content)) add(page);
            }
            site.read = true;
        } catch (const std::exception&) {
            // Reported when the user chooses the site; its pages stay indexed.
        }
        if (site.read) {
            // Every page of a book, also those its index does not name; a
            // page added to its folder since shows up here.
            try {
                if (const auto all = job.provider->AllPages(item)) {
                    for (const std::string& address : *all) {
                        const QUrl page(QString::fromStdString(address));
                        if (page.isValid() && readerFor(page) && !seen.contains(page)) walked.back().push_back(page);
                    }
                }
            } catch (const std::exception&) {
                // The pages it names are indexed all the same.
            }
        }
        sites.push_back(std::move(site));
    }
    GiveOutWalkedPages(sites, walked);
    return sites;
}

void FullTextIndexer::GiveOutWalkedPages(std::vector<SitePages>& sites,
                                         const std::vector<std::vector<QUrl>>& walked) {
    // Books may share a folder (Debian's C and C++ references have one
    // root, each naming the pages of its own subfolder): a page no site
    // names goes to the site that names pages in the deepest folder above
    // it, the first in catalog order among equals, else to the site whose
    // folder it was found in.
    QHash<QString, std::size_t> folderOwner;
    QSet<QUrl> owned;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        for (const QUrl& page : sites[i].pages) {
            owned.insert(page);
            const QString url = page.toString(QUrl::FullyEncoded);
            folderOwner.insert(url.left(url.lastIndexOf(u'/') + 1), i);  // the first one stays
        }
    }
    for (std::size_t i = 0; i < walked.size() && i < sites.size(); ++i) {
        for (const QUrl& page : walked[i]) {
            if (owned.contains(page)) continue;
            owned.insert(page);
            std::size_t owner = i;
            QString folder = page.toString(QUrl::FullyEncoded);
            for (qsizetype slash = folder.lastIndexOf(u'/'); slash > 0; slash = folder.lastIndexOf(u'/', slash - 1)) {
                const auto found = folderOwner.constFind(folder.left(slash + 1));
                if (found != folderOwner.constEnd()) {
                    owner = *found;
                    break;
                }
            }
            sites[owner].pages.push_back(page);
        }
    }
}

void FullTextIndexer::indexOnce(FullTextIndex& db, const Job& job, std::uint64_t generation) {
    const std::vector<SitePages> sites = pagesOf(db, job, generation);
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
                // Looked at again next time; it may yet come.
                if (!known || before.stamp != FullTextIndex::kMissingPage)
                    db.PutPageWithoutText(key, site.site, FullTextIndex::kMissingPage);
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
        } else {
            db.PutPageWithoutText(change.key, *change.site, change.stamp);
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
    // Only a run that went through every page vouches for the lists.
    if (!overtaken(generation)) {
        for (const SitePages& site : sites) db.SetSiteListedFrom(site.site, site.read ? site.listedFrom : std::nullopt);
    }
    db.Commit();
    report(done, total);
}

}  // namespace morvex
