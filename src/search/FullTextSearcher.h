#pragma once

#include <QObject>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FullTextIndex.h"

namespace morvex {

// Answers full-text queries on a thread of its own, so that the window never
// waits for the index: Search hands over a query and returns at once; when
// its hits are there, `found` is emitted and Result() has them. A query asked
// for while another runs replaces any that waits; only the last one counts.
class FullTextSearcher : public QObject {
    Q_OBJECT
public:
    explicit FullTextSearcher(std::string databasePath, QObject* parent = nullptr);
    ~FullTextSearcher() override;

    // `sites`: the sites whose pages are searched (empty: all).
    void Search(std::uint64_t ticket, QString text, std::vector<std::string> sites);

    struct Answer {
        std::uint64_t ticket = 0;
        std::vector<FullTextHit> hits;
    };
    // The last answer given.
    Answer Result() const;

signals:
    // From the searcher's thread; queued to the receivers.
    void found(quint64 ticket);
    // A query failed because the index is damaged; from the searcher's thread.
    void damaged();

private:
    struct Query {
        std::uint64_t ticket;
        QString text;
        std::vector<std::string> sites;
    };
    void run();

    FullTextIndex index_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Query> pending_;
    Answer answer_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace morvex
