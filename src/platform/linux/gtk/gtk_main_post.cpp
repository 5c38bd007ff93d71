#include "platform/linux/gtk/gtk_main_post.h"

#include <glib.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

namespace tally::platform {

namespace {

struct MainJobs {
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<std::function<void()>> jobs;
  bool served_here = false;  // main_jobs_serve has taken the jobs over from the main context
};

MainJobs& main_jobs() {
  static auto* jobs = new MainJobs();  // never destroyed: threads may post until the end
  return *jobs;
}

void job_run(std::function<void()>& job) {
  try {
    job();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tallymere: a main-thread job failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "tallymere: a main-thread job failed\n");
  }
}

// One source per job: each turn runs the oldest job still queued, unless the jobs are served
// elsewhere now.
gboolean job_next(gpointer) {
  MainJobs& all = main_jobs();
  std::function<void()> job;
  {
    std::lock_guard lock(all.mutex);
    if (all.served_here || all.jobs.empty()) return G_SOURCE_REMOVE;
    job = std::move(all.jobs.front());
    all.jobs.pop_front();
  }
  job_run(job);
  return G_SOURCE_REMOVE;
}

}  // namespace

void gtk_main_post(std::function<void()> job) {
  MainJobs& all = main_jobs();
  {
    std::lock_guard lock(all.mutex);
    all.jobs.push_back(std::move(job));
    if (all.served_here) {
      all.posted.notify_all();
      return;
    }
  }
  // Default priority: jobs go ahead of redraws and idle work, in the order they were posted.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, job_next, nullptr, nullptr);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

void main_jobs_serve(const std::function<bool()>& done) {
  MainJobs& all = main_jobs();
  std::unique_lock lock(all.mutex);
  all.served_here = true;
  while (!done()) {
    if (all.jobs.empty()) {
      all.posted.wait(lock);
      continue;
    }
    std::function<void()> job = std::move(all.jobs.front());
    all.jobs.pop_front();
    lock.unlock();
    job_run(job);
    job = nullptr;
    lock.lock();
  }
}

}  // namespace tally::platform
