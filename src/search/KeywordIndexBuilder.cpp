#include "KeywordIndexBuilder.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <string_view>
#include <unordered_set>

#include "KeywordNames.h"
#include "SearchFolding.h"
#include "SitePages.h"

namespace morvex {
namespace {

// The address the site's entry paths follow: a book's base address, or a
// site list's third header field resolved in the list's folder.
std::string BaseAddressOf(const CatalogItem& item, const SiteContent& content) {
    if (!content.hasHeaderLine) return content.baseUrl;
    const std::string_view header = content.headerLine;
    const std::size_t first = header.find('|');
    const std::size_t second = first == std::string_view::npos ? first : header.find('|', first + 1);
    if (second == std::string_view::npos) return {};
    const QUrl base = SiteAddressToUrl(DecodeSiteText(header.substr(second + 1)), DecodeSiteText(item.folder));
    return base.toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace

KeywordIndexBuilder::KeywordIndexBuilder(KeywordCache cache, QObject* parent)
    : QObject(parent), cache_(std::move(cache)), snapshot_(std::make_shared<KeywordIndex>()) {
    thread_ = std::thread([this] { run(); });
}

KeywordIndexBuilder::~KeywordIndexBuilder() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        ++generation_;
    }
    changed_.notify_all();
    thread_.join();
}

void KeywordIndexBuilder::Start(std::shared_ptr<const SiteProvider> provider,
                                std::vector<CatalogItem> catalog) {
    {
        std::lock_guard lock(mutex_);
        pending_ = Job{std::move(provider), std::move(catalog)};
        ++generation_;
        done_ = 0;
        total_ = int(pending_->catalog.size());
    }
    changed_.notify_all();
}

std::shared_ptr<const KeywordIndex> KeywordIndexBuilder::Snapshot() const {
    std::lock_guard lock(mutex_);
    return snapshot_;
}

int KeywordIndexBuilder::Done() const {
    std::lock_guard lock(mutex_);
    return done_;
}

int KeywordIndexBuilder::Total() const {
    std::lock_guard lock(mutex_);
    return total_;
}

bool KeywordIndexBuilder::WaitForDone(int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return !pending_ && done_ >= total_; });
}

void KeywordIndexBuilder::run() {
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
        }
        build(job, generation);
    }
}

void KeywordIndexBuilder::build(const Job& job, std::uint64_t generation) {
    const int total = int(job.catalog.size());
    auto index = std::make_shared<KeywordIndex>();
    for (const CatalogItem& item : job.catalog) {
        // Until it is done again, a site answers from what it was.
        const auto known = known_.find(item.path);
        index->sites.push_back(KeywordSite{item.path, item.name, item.caption,
                                           known != known_.end() ? known->second.keywords : nullptr});
    }
    publish(index, 0, total);
    // Each snapshot is a copy of the list of sites. Made after every site, a
    // catalog of thousands of site lists cost time in the square of its size
    // (minutes for 10,000). So a snapshot follows once a 64th of the catalog
    // is done since the last one, or a tenth of a second has passed: a small
    // catalog still shows each site as it comes, and the copies of a large
    // one add up to 64 times the catalog at most.
    using Clock = std::chrono::steady_clock;
    auto lastPublished = Clock::now();
    int published = 0;
    auto next = std::make_shared<KeywordIndex>(*index);
    for (int i = 0; i < total; ++i) {
        {
            std::lock_guard lock(mutex_);
            if (generation != generation_) return;
        }
        next->sites[std::size_t(i)].keywords = indexSite(job, job.catalog[std::size_t(i)]);
        const int done = i + 1;
        const bool due = done == total || std::int64_t(done - published) * 64 >= total ||
                         Clock::now() - lastPublished >= std::chrono::milliseconds(100);
        if (!due) continue;
        index = next;
        publish(index, done, total);
        published = done;
        lastPublished = Clock::now();
        if (done < total) next = std::make_shared<KeywordIndex>(*index);
    }
    std::unordered_set<std::string_view> listed;
    listed.reserve(job.catalog.size());
    for (const CatalogItem& item : job.catalog) listed.insert(item.path);
    for (auto it = known_.begin(); it != known_.end();)
        it = listed.count(it->first) ? std::next(it) : known_.erase(it);
    cache_.Prune();
}

std::shared_ptr<const SiteKeywords> KeywordIndexBuilder::indexSite(const Job& job,
                                                                  const CatalogItem& item) {
    const std::optional<SiteStamp> stamp = SiteStamp::Of(item.path, job.provider->SourceFiles(item));
    if (stamp) {
        const auto known = known_.find(item.path);
        if (known != known_.end() && known->second.stamp == *stamp) return known->second.keywords;
        if (auto cached = cache_.Read(*stamp)) {
            known_[item.path] = Known{*stamp, cached};
            return cached;
        }
    }
    std::shared_ptr<const SiteKeywords> keywords;
    try {
        // Taken before the site is read: if the file changes meanwhile, the
        // next start sees another stamp and reads it again.
        const std::unique_ptr<SiteContent> content = job.provider->Load(item);
        const SiteFacts facts{BaseAddressOf(item, *content), SearchKeyOf(content->searchKeyHint, item.name),
                              &content->nodeKinds};
        keywords = SiteKeywords::Build(content->outline, &content->entries, facts);
    } catch (const std::exception&) {
        // A site that cannot be read has no entries to find; the window
        // reports it when the user chooses it.
        known_.erase(item.path);
        return nullptr;
    }
    if (stamp) {
        cache_.Write(*stamp, *keywords);
        known_[item.path] = Known{*stamp, keywords};
    }
    return keywords;
}

void KeywordIndexBuilder::publish(std::shared_ptr<const KeywordIndex> index, int done, int total) {
    {
        std::lock_guard lock(mutex_);
        snapshot_ = std::move(index);
        if (!pending_) done_ = done;
    }
    changed_.notify_all();
    emit progressed(done, total);
}

}  // namespace morvex
