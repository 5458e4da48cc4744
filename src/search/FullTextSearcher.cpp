/*
 * Runs a worker loop that takes the waiting query out of a single slot, searches with the lock
 * released, stores the answer and then signals. The mutex guards the slot, the answer and the stop
 * flag; the index is used by the worker alone.
 */
#include "FullTextSearcher.h"

namespace morvex {

FullTextSearcher::FullTextSearcher(std::string databasePath, QObject* parent)
    : QObject(parent), index_(std::move(databasePath)) {
    // Started in the body, once the members that the loop uses are constructed.
    thread_ = std::thread([this] { run(); });
}

FullTextSearcher::~FullTextSearcher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void FullTextSearcher::Search(std::uint64_t ticket, QString text, std::vector<std::string> sites) {
    {
        std::lock_guard lock(mutex_);
        pending_ = Query{ticket, std::move(text), std::move(sites)};
    }
    changed_.notify_all();
}

FullTextSearcher::Answer FullTextSearcher::Result() const {
    std::lock_guard lock(mutex_);
    return answer_;
}

void FullTextSearcher::run() {
    for (;;) {
        Query query;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || pending_; });
            // Tested before the slot, so a query still waiting at shutdown is dropped.
            if (stopping_) return;
            query = std::move(*pending_);
            pending_.reset();
        }
        std::vector<FullTextHit> hits;
        bool damage = false;
        try {
            // Not there yet, or being made anew: no hits until it is.
            if (index_.OpenForReading()) hits = index_.Search(query.text, query.sites);
        } catch (const DatabaseError& failure) {
            // The failed query is still answered below, with no hits.
            hits.clear();
            damage = failure.damaged();
        }
        if (damage) emit damaged();
        {
            std::lock_guard lock(mutex_);
            // Stored before `found`, so its receiver gets this answer or a later one.
            answer_ = Answer{query.ticket, std::move(hits)};
        }
        emit found(quint64(query.ticket));
    }
}

}  // namespace morvex
