/*
 * Delivers in batches swapped out of the queue, so calls queued meanwhile, even from inside an
 * observer, form the next batch of the same loop.
 */
#include "engine/observer_channel.h"

namespace vesk {

void ObserverChannel::setTarget(RunObserver* target) {
    std::lock_guard lock(mutex_);
    target_ = target;
}

bool ObserverChannel::enqueue(Call call) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(call));
    if (delivering_) return false;
    delivering_ = true;
    return true;
}

void ObserverChannel::deliver() {
    std::vector<Call> batch;
    for (;;) {
        RunObserver* target;
        {
            std::lock_guard lock(mutex_);
            batch.clear();
            batch.swap(pending_);
            if (batch.empty()) {
                // Cleared under the lock that saw the queue empty: a call queued later finds the
                // place free, and none is left lying.
                delivering_ = false;
                return;
            }
            target = target_;
        }
        // Without a target the batch is dropped.
        if (!target) continue;
        for (const Call& call : batch) call(*target);
    }
}

void ObserverChannel::post(Call call) {
    if (enqueue(std::move(call))) deliver();
}

} // namespace vesk
