// Where the native side's tasks run. Readers block on child processes, sockets and the
// command-line permit, so every task gets a worker thread of its own from a pool that grows
// when all its threads are busy and reuses threads that have finished.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

#include "util/ending.h"

namespace tally {

// What a job does, as the program's end sorts work: a job that writes the user's files or keys
// is waited for (bounded, TaskPool::stop), wherever it runs; every other job (a pass, a
// look-up, a check, a send) is told to stop (util/ending.h) and not waited for.
enum class JobKind { reads, writes };

class TaskPool {
 public:
  explicit TaskPool(const char* thread_name);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Runs the function on a worker thread. An exception that escapes it is written to
  // poll.log at the task boundary; the function is expected to turn failures into values
  // itself. Throws std::system_error, with nothing queued, when a thread is needed and none
  // can be started. Once the pool is stopped, a job that reads is dropped unrun, and one that
  // writes is refused: std::runtime_error, with nothing queued.
  void post(std::function<void()> fn, JobKind kind = JobKind::reads);

  // The end's first step: the pool takes no more work (as after a stop) and drops the jobs not
  // yet started that read; the writes, running or queued, go on. Waits for nothing and cuts
  // nothing: the stop that follows waits for the writes.
  void stop_taking();

  // Stops the pool for the program's end: later posts are dropped (a write refused), jobs not
  // yet started too, except the writes (the runs of the serial queues and the jobs posted as
  // writes), which go on until every write queued before the stop has run (a job of a serial
  // queue that only reads its file is left out). Waits for the writes as long as they move:
  // the wait ends `still` after the stop or after the last job that ended, whichever is
  // later, so a slow disk's writes all land and one that never answers holds the end for
  // `still`; and it ends at `deadline` however the jobs move, so that a long run of slow
  // writes never holds the end for longer than the whole wait allows. The other jobs were told
  // to stop (util/ending.h): they are waited for until `unwind` (within the deadline), the
  // caller's choice. True when nothing runs any more; otherwise the writes still waiting are
  // dropped.
  bool stop(std::chrono::milliseconds still, std::chrono::steady_clock::time_point deadline,
            std::chrono::steady_clock::time_point unwind);
  // The same with the other jobs waited for as long as a write: `still` from this call.
  bool stop(std::chrono::milliseconds still, std::chrono::steady_clock::time_point deadline =
                                                 std::chrono::steady_clock::time_point::max());
  // Whether the pool is stopped: a long job asks between its steps, and ends when it is.
  bool stopped() const;
  // Whether a stop since the last resume ended before the writes had: writes were cut.
  bool writes_cut() const;
  // Takes jobs again after a stop (tests).
  void resume();

 private:
  friend class SerialQueue;
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// The pool of the asynchronous work: refresh passes, readers, command bodies.
TaskPool& worker_pool();
// The pool of blocking work: the credential store, file scans, detection from commands.
TaskPool& blocking_pool();

// A job of a serial queue. A job that writes its file whole says so by taking the place of an
// older write of the same file: once the newer text waits behind it, the older has nothing
// left to do.
class QueueJob {
 public:
  virtual ~QueueJob() = default;
  virtual void run() = 0;
  // Whether the job writes (or may write) its file; a job that only reads it is left out once
  // the program ends, its caller told so.
  virtual bool writes() const { return true; }
  // Whether this job, posted while `older` waits last in the queue (not yet started), does all
  // that `older` was queued for: on true `older` is dropped unrun and this job answers for it
  // from now on. Called under the queue's lock: it must not block, nor post. No job takes the
  // place of another unless it says so.
  virtual bool take_place_of(QueueJob& older) {
    (void)older;
    return false;
  }
};

// A job of a function. `whole`, when not empty, names the file the function writes whole: a
// newer job of the same name takes the place of one that still waits last in the queue.
class FunctionJob final : public QueueJob {
 public:
  explicit FunctionJob(std::function<void()> fn, std::string whole = {})
      : fn_(std::move(fn)), whole_(std::move(whole)) {}
  void run() override { fn_(); }
  bool take_place_of(QueueJob& older) override;

 private:
  std::function<void()> fn_;
  std::string whole_;
};

// Runs jobs one at a time, in the order they were posted, on the blocking pool: work that must
// keep its order and must not run on the main thread (writes of one file). A write of the whole
// file that is posted while an older one waits last in the queue takes its place
// (QueueJob::take_place_of): a run of saves made while the disk is slow ends in the older
// write under way and one write of the newest, however many were made. Nothing else is ever
// left out or moved: a job that reads the file, or changes a part of it, and the writes on
// either side of it all run, in order.
class SerialQueue {
 public:
  SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  // Queues the job. Throws, with nothing queued, when the blocking pool is stopped (the
  // program ends: std::runtime_error) or when no thread can be started for the queue
  // (std::system_error). What was queued before the pool's stop runs before the stop ends,
  // unless the stop gives up waiting; a job the pool then drops unrun goes with its captures.
  void post(std::unique_ptr<QueueJob> job);
  void post(std::function<void()> job) { post(std::make_unique<FunctionJob>(std::move(job))); }

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// Runs fn on the worker pool and hands back a future of its result. The future holds the
// exception when fn throws.
template <typename F>
auto spawn_task(F fn) -> std::future<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
  auto future = task->get_future();
  worker_pool().post([task] { (*task)(); });
  return future;
}

// Runs fn on the blocking pool and waits for its result; `fallback` when it could not run
// there or when it throws. The posted job holds the only reference to the task, so a pool
// that drops it unrun (stopped, or stopping with the job still queued) breaks the promise
// and the wait ends. A job that writes (`kind`) is waited for at the end as the files' writes
// are, and refused only once the blocking pool is stopped.
template <typename R, typename F>
R blocking_run(F fn, R fallback, JobKind kind = JobKind::reads) {
  try {
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto result = task->get_future();
    blocking_pool().post([task = std::move(task)] { (*task)(); }, kind);
    return result.get();
  } catch (...) {
    return fallback;
  }
}

}  // namespace tally
