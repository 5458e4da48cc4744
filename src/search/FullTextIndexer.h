#pragma once

#include <QObject>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PageReader.h"
#include "SiteProvider.h"

namespace morvex {

class FullTextIndex;

// Keeps the full-text index up to date with the pages of the catalog's sites,
// on a thread of its own at a low priority: it reads each site through the
// provider to learn its pages (home page and entries), indexes the pages that
// are new or whose size or modification time changed, and removes pages that
// are gone and the pages of sites that left the catalog. A damaged or foreign
// index file is made anew. A new Start leaves the run under way at its next
// page and starts over.
class FullTextIndexer : public QObject {
    Q_OBJECT
public:
    FullTextIndexer(std::string databasePath, PageReaders readers, QObject* parent = nullptr);
    ~FullTextIndexer() override;  // stops at the next page and waits for that

    void Start(std::shared_ptr<const SiteProvider> provider, std::vector<CatalogItem> catalog);

    // Pages done and pages in all of the last Start; the total is 0 until
    // the sites have been read.
    int Done() const;
    int Total() const;
    bool Building() const;
    bool WaitForDone(int timeoutMs) const;
    // What stopped the last run, if anything did (disk full, no cache folder).
    std::string LastFailure() const;

    // A query found the index damaged: check it and mend it (or make it
    // anew) before the next run, which starts now when there has been one.
    // A run also checks it first when the last writer ended uncleanly.
    void Repair();
    // Whether the run under way mends an index found damaged (from when the
    // damage is found to the end of the run), and how many times an index
    // was found damaged since this indexer was made.
    bool Repairing() const;
    int RepairsDone() const;

signals:
    // From the indexer's thread; queued to the receivers.
    void progressed(int done, int total);
    // The index was found damaged and is being mended; from the indexer's thread.
    void repairing();

private:
    struct Job {
        std::shared_ptr<const SiteProvider> provider;
        std::vector<CatalogItem> catalog;
    };
    struct SitePages;

    void run();
    void index(const Job& job, std::uint64_t generation);
    void indexOnce(FullTextIndex& db, const Job& job, std::uint64_t generation);
    std::vector<SitePages> pagesOf(FullTextIndex& db, const Job& job, std::uint64_t generation) const;
    const PageReader* readerFor(const QUrl& address) const;
    static void GiveOutWalkedPages(std::vector<SitePages>& sites, const std::vector<std::vector<QUrl>>& walked);
    bool overtaken(std::uint64_t generation) const;
    void report(int done, int total);
    void mendIfDamaged(FullTextIndex& db, bool asked);

    std::string databasePath_;
    PageReaders readers_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::optional<Job> pending_;
    std::optional<Job> last_;
    bool repairAsked_ = false;
    bool repairing_ = false;
    int repairs_ = 0;
    std::uint64_t generation_ = 0;
    bool stopping_ = false;
    bool running_ = false;
    int done_ = 0;
    int total_ = 0;
    std::string failure_;
    std::thread thread_;
};

}  // namespace morvex
