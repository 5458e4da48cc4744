#pragma once

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "KeywordCache.h"
#include "KeywordIndex.h"
#include "SiteProvider.h"

namespace morvex {

// Builds the keyword index of a catalog on a thread of its own, site by site
// in catalog order: a site whose file has not changed since its index was
// cached is read back from the cache, any other is read through the provider,
// indexed and cached. After each site a new snapshot replaces the last, so a
// search always answers from what is done. A new Start leaves the build under
// way at its next site and starts over, keeping the sites already indexed.
class KeywordIndexBuilder : public QObject {
    Q_OBJECT
public:
    explicit KeywordIndexBuilder(KeywordCache cache, QObject* parent = nullptr);
    ~KeywordIndexBuilder() override;  // stops at the next site and waits for that

    void Start(std::shared_ptr<const SiteProvider> provider, std::vector<CatalogItem> catalog);

    // What is done so far; never null.
    std::shared_ptr<const KeywordIndex> Snapshot() const;
    // Sites done and sites in all, of the last Start.
    int Done() const;
    int Total() const;
    bool Building() const { return Done() < Total(); }
    // Blocks until the last Start is done; for tests and tools.
    bool WaitForDone(int timeoutMs) const;

signals:
    // From the builder's thread, after each site; queued to the receivers.
    void progressed(int done, int total);

private:
    struct Job {
        std::shared_ptr<const SiteProvider> provider;
        std::vector<CatalogItem> catalog;
    };
    struct Known {
        SiteStamp stamp;
        std::shared_ptr<const SiteKeywords> keywords;
    };

    void run();
    void build(const Job& job, std::uint64_t generation);
    std::shared_ptr<const SiteKeywords> indexSite(const Job& job, const CatalogItem& item);
    void publish(std::shared_ptr<const KeywordIndex> index, int done, int total);

    KeywordCache cache_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::optional<Job> pending_;
    std::uint64_t generation_ = 0;
    bool stopping_ = false;
    std::shared_ptr<const KeywordIndex> snapshot_;
    int done_ = 0;
    int total_ = 0;
    std::map<std::string, Known> known_;  // the builder's thread only
    std::thread thread_;
};

}  // namespace morvex
