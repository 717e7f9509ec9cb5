// A budget of bytes that threads take shares of in turn: each share waits until it fits beside
// the shares taken, in the order they were asked for, so a large one is not passed over by
// smaller ones behind it. A share larger than the whole budget is taken as the whole budget: it
// waits for every other share to end and holds the others back meanwhile.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class memory_budget {
  public:
    // `capacity`: at least 1 byte.
    explicit memory_budget(uint64_t capacity);
    memory_budget(const memory_budget&) = delete;
    memory_budget& operator=(const memory_budget&) = delete;

    // Waits for `bytes` (at most the capacity) in turn and takes them; returns the bytes taken,
    // which the caller gives back with give_back.
    uint64_t take(uint64_t bytes);
    void give_back(uint64_t bytes);
    // Sets the capacity for shares asked for from now on (at least 1 byte); shares held keep
    // what they took.
    void set_capacity(uint64_t capacity);
    uint64_t capacity() const;
    // Bytes held by shares now, and shares waiting for their turn (tests).
    uint64_t taken() const;
    uint64_t waiting() const;

  private:
    mutable std::mutex lock_;
    std::condition_variable turn_;
    uint64_t capacity_;
    uint64_t taken_ = 0;
    uint64_t next_ticket_ = 0;  // given to the next share asked for
    uint64_t serving_ = 0;      // the ticket whose turn it is
};

// A share of a budget, given back when it ends.
class budget_share {
  public:
    budget_share(memory_budget& budget, uint64_t bytes)
        : budget_(budget), bytes_(budget.take(bytes)) {}
    ~budget_share() { budget_.give_back(bytes_); }
    budget_share(const budget_share&) = delete;
    budget_share& operator=(const budget_share&) = delete;
    uint64_t bytes() const { return bytes_; }

  private:
    memory_budget& budget_;
    uint64_t bytes_;
};
