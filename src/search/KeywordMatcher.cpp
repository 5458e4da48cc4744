/*
 * Keeps one worker thread that takes the pending question, searches with the mutex released and
 * stores the answer under it. There is a single slot for questions, so a later Ask replaces one
 * not yet taken. The mutex guards that slot, the ticket count, the answer and stopping_; stop_ is
 * atomic because the search reads it without the lock.
 */
#include "KeywordMatcher.h"

#include <chrono>

namespace morvex {

KeywordMatcher::KeywordMatcher(QObject* parent) : QObject(parent) {
    thread_ = std::thread([this] { run(); });
}

KeywordMatcher::~KeywordMatcher() {
    {
        // stopping_ must be set before stop_: taking a question clears stop_, so in the other
        // order the thread could wipe the signal and join would wait for a whole search.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_ = true;
    changed_.notify_all();
    thread_.join();
}

std::uint64_t KeywordMatcher::Ask(std::shared_ptr<const KeywordIndex> index, SearchQuery query,
                                  KeywordSearchOptions options) {
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(mutex_);
        ticket = ++asked_;
        pending_ = Question{ticket, std::move(index), std::move(query), options};
        // Under the lock: the thread clears it only when it takes the new
        // question, so it cannot stop that one.
        stop_ = true;
    }
    changed_.notify_all();
    return ticket;
}

KeywordMatcher::Answer KeywordMatcher::Result() const {
    std::lock_guard lock(mutex_);
    return answer_;
}

std::uint64_t KeywordMatcher::Asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
}

bool KeywordMatcher::WaitForAnswer(int timeoutMs) const {
    std::unique_lock lock(mutex_);
    // Before the first Ask both numbers are 0, so this returns true at once.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return answer_.ticket == asked_; });
}

void KeywordMatcher::run() {
    for (;;) {
        Question question;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || pending_; });
            if (stopping_) return;
            question = std::move(*pending_);
            pending_.reset();
            stop_ = false;
        }
        KeywordSearchOptions options = question.options;
        options.stop = &stop_;
        std::vector<KeywordRow> rows =
            question.index ? SearchKeywords(*question.index, question.query, options) : std::vector<KeywordRow>();
        {
            std::lock_guard lock(mutex_);
            // Cut short or overtaken: a newer question is waiting.
            if (pending_ || question.ticket != asked_) continue;
            answer_ = Answer{question.ticket, std::move(question.index), std::move(rows)};
        }
        changed_.notify_all();
        // Emitted with the mutex released, so a directly connected slot can call Result() without
        // a deadlock.
        emit found(question.ticket);
    }
}

}  // namespace morvex
