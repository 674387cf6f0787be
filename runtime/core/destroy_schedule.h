#pragma once
// Destructions asked for after a delay: a min-heap by due time, so that a frame looks only at the
// entries that are due, and an object that dies before its time takes its entry out at once.

#include "runtime/core/object.h"

#include <cstdint>
#include <vector>

namespace rt {

class DestroySchedule {
public:
    // Schedules the object's destruction at game time `at`. An object keeps one entry, for its
    // earliest request: the later ones would find it gone.
    void add(Object& object, double at);
    // Takes out the object's entry, if it has one.
    void cancel(Object& object);
    // Moves the ids of the objects due at or before `limit` into `out` (cleared first), in the
    // order their destruction was asked for.
    void takeDue(double limit, std::vector<ObjectId>& out);
    size_t size() const { return heap_.size(); }
    void clear();

private:
    struct Entry {
        double at = 0;
        uint64_t sequence = 0;  // order of the request, among entries due together
        ObjectId id;
        uint32_t heapIndex = 0;
        bool used = false;
    };
    Entry* entryOf(const Object& object);
    bool before(uint32_t a, uint32_t b) const;
    void place(size_t heapIndex, uint32_t entry);
    void siftUp(size_t i);
    void siftDown(size_t i);
    void removeAt(size_t heapIndex);

    std::vector<Entry> entries_;  // indexed by an object's ticket minus one
    std::vector<uint32_t> freeEntries_;
    std::vector<uint32_t> heap_;  // entry indices
    struct Due {
        uint64_t sequence;
        ObjectId id;
    };
    std::vector<Due> due_;  // kept between frames, so taking the due entries does not allocate
    uint64_t nextSequence_ = 0;
};

}  // namespace rt
