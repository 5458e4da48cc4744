#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "KeywordSearch.h"

namespace morvex {

// Runs ranked keyword searches on a thread of its own, so that typing never
// waits for one: each keystroke asks, the search of the one before is told to
// stop, and only the answer to the newest question is announced.
class KeywordMatcher : public QObject {
    Q_OBJECT
public:
    struct Answer {
        std::uint64_t ticket = 0;
        std::shared_ptr<const KeywordIndex> index;  // what the rows are of
        std::vector<KeywordRow> rows;
    };

    explicit KeywordMatcher(QObject* parent = nullptr);
    ~KeywordMatcher() override;  // stops the search under way and waits for it

    // Returns the question's ticket, which `found` names when it is answered.
    std::uint64_t Ask(std::shared_ptr<const KeywordIndex> index, SearchQuery query, KeywordSearchOptions options);
    // The newest question's answer, once `found` has said so.
    Answer Result() const;
    std::uint64_t Asked() const;
    // Blocks until the newest question is answered; for tests and tools.
    bool WaitForAnswer(int timeoutMs) const;

signals:
    // From the matcher's thread; queued to the receivers.
    void found(quint64 ticket);

private:
    struct Question {
        std::uint64_t ticket;
        std::shared_ptr<const KeywordIndex> index;
        SearchQuery query;
        KeywordSearchOptions options;
    };
    void run();

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::optional<Question> pending_;
    std::uint64_t asked_ = 0;
    Answer answer_;
    bool stopping_ = false;
    std::atomic<bool> stop_{false};  // the search under way is not wanted
    std::thread thread_;
};

}  // namespace morvex
