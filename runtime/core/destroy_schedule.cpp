/*
 * Keeps delayed destructions in a binary heap of indices into a pool of reusable entries. An entry
 * records its heap position and an object holds a ticket to its entry, so a request can be moved
 * up or removed without a search. The sifts write through place(), which keeps heap and recorded
 * positions in step.
 */
#include "runtime/core/destroy_schedule.h"

#include <algorithm>

namespace rt {

DestroySchedule::Entry* DestroySchedule::entryOf(const Object& object) {
    // A ticket outlives its entry (the entry is reused once it is due), so it is checked by id.
    uint32_t t = object.destroyTicket_;
    // Ticket 0 means none; ticket 3 names entries_[2]. The upper bound also rejects tickets left
    // over from before clear().
    if (t == 0 || t > entries_.size()) return nullptr;
    Entry& e = entries_[t - 1];
    return e.used && e.id == object.id() ? &e : nullptr;
}

bool DestroySchedule::before(uint32_t a, uint32_t b) const {
    const Entry& x = entries_[a];
    const Entry& y = entries_[b];
    return x.at < y.at || (x.at == y.at && x.sequence < y.sequence);
}

void DestroySchedule::place(size_t heapIndex, uint32_t entry) {
    heap_[heapIndex] = entry;
    entries_[entry].heapIndex = uint32_t(heapIndex);
}

void DestroySchedule::siftUp(size_t i) {
    uint32_t moving = heap_[i];
    while (i > 0) {
        size_t parent = (i - 1) / 2;
        if (!before(moving, heap_[parent])) break;
        place(i, heap_[parent]);
        i = parent;
    }
    // Written even when nothing moved, since add() relies on it to record a new entry's heap
    // position.
    place(i, moving);
}

void DestroySchedule::siftDown(size_t i) {
    uint32_t moving = heap_[i];
    const size_t n = heap_.size();
    for (;;) {
        size_t child = 2 * i + 1;
        if (child >= n) break;
        if (child + 1 < n && before(heap_[child + 1], heap_[child])) ++child;
        if (!before(heap_[child], moving)) break;
        place(i, heap_[child]);
        i = child;
    }
    place(i, moving);
}

void DestroySchedule::removeAt(size_t heapIndex) {
    uint32_t entry = heap_[heapIndex];
    entries_[entry].used = false;
    freeEntries_.push_back(entry);
    uint32_t last = heap_.back();
    heap_.pop_back();
    // The removed slot was the tail, so there is no gap to refill.
    if (heapIndex == heap_.size()) return;
    place(heapIndex, last);
    // The old tail may come from another branch, so it can belong above or below this slot; at
    // most one of the two sifts moves it.
    siftUp(heapIndex);
    siftDown(entries_[last].heapIndex);
}

void DestroySchedule::add(Object& object, double at) {
    if (Entry* e = entryOf(object)) {
        if (at < e->at) {
            e->at = at;
            // The earlier request also takes a new place in the asking order; a later or equal one
            // changes nothing.
            e->sequence = nextSequence_++;
            siftUp(e->heapIndex);
        }
        return;
    }
    uint32_t index;
    if (!freeEntries_.empty()) {
        index = freeEntries_.back();
        freeEntries_.pop_back();
    } else {
        index = uint32_t(entries_.size());
        entries_.emplace_back();
    }
    Entry& e = entries_[index];
    e.at = at;
    e.sequence = nextSequence_++;
    e.id = object.id();
    e.used = true;
    object.destroyTicket_ = index + 1;
    heap_.push_back(index);
    siftUp(heap_.size() - 1);
}

void DestroySchedule::cancel(Object& object) {
    if (Entry* e = entryOf(object)) removeAt(e->heapIndex);
    object.destroyTicket_ = 0;
}

void DestroySchedule::takeDue(double limit, std::vector<ObjectId>& out) {
    out.clear();
    if (heap_.empty() || entries_[heap_[0]].at > limit) return;
    // Popped by time; among those due in the same frame, the order of asking decides, as a
    // behaviour's onDestroy may expect the objects it asked for first to go first.
    size_t first = due_.size();
    while (!heap_.empty() && entries_[heap_[0]].at <= limit) {
        const Entry& e = entries_[heap_[0]];
        due_.push_back({e.sequence, e.id});
        removeAt(0);
    }
    // Requests for 5.0 (sequence 0) and 4.9 (sequence 1) with limit 5.0 pop as 1, 0 and leave as
    // 0, 1.
    std::sort(due_.begin() + ptrdiff_t(first), due_.end(),
              [](const Due& a, const Due& b) { return a.sequence < b.sequence; });
    for (size_t i = first; i < due_.size(); ++i) out.push_back(due_[i].id);
    due_.resize(first);
}

void DestroySchedule::clear() {
    entries_.clear();
    freeEntries_.clear();
    heap_.clear();
    due_.clear();
}

}  // namespace rt
