/*
 * Worker threads share one deque of tasks under one mutex: posting adds at the back and wakes one
 * sleeper, and each worker takes from the front. A task runs with the mutex released, so it may
 * itself post more. Stopping ends a worker only once the deque is empty, which is how the
 * destructor drains what was posted before it joins.
 */
#include "core/queues.hpp"

#include <iostream>

namespace kir {

TaskQueue::TaskQueue(unsigned threads) {
  if (threads == 0) threads = 1;
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

TaskQueue::~TaskQueue() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex: a worker that had just found nothing to do could otherwise miss the
    // wake-up, and the join would never return.
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void TaskQueue::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskQueue::post_answer(std::function<Outcome()> work, Reply reply) {
  post([work = std::move(work), reply = std::move(reply)] {
    Outcome outcome;
    try {
      outcome = work();
    } catch (const std::exception& e) {
      outcome = Outcome::failure(std::string("la operación falló: ") + e.what());
    } catch (...) {
      outcome = Outcome::failure("la operación falló sin mensaje");
    }
    // Outside the try, so a reply that throws is not called a second time with an error; work()
    // logs the exception.
    reply(std::move(outcome));
  });
}

void TaskQueue::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;  // stopping, and nothing left to do
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    try {
      task();
    } catch (const std::exception& e) {
      std::cerr << "[host] una tarea falló: " << e.what() << std::endl;
    } catch (...) {
      std::cerr << "[host] una tarea falló sin mensaje" << std::endl;
    }
  }
}

}  // namespace kir
