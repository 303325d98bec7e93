// Threads that run the host's work off the window's thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/outcome.hpp"

namespace kir {

// Runs tasks one at a time, in the order they were posted, on one thread of its own.
// Several threads, when constructed with more than one: then tasks run in parallel.
class TaskQueue {
 public:
  explicit TaskQueue(unsigned threads = 1);
  ~TaskQueue();  // finishes the tasks already posted, then joins
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  // A task that throws is stopped there; the queue goes on with the next one.
  void post(std::function<void()> task);
  // Runs `work` and answers its outcome; whatever it throws is answered as an error instead.
  void post_answer(std::function<Outcome()> work, Reply reply);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kir
