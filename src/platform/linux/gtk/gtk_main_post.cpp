#include "platform/linux/gtk/gtk_main_post.h"

#include <glib.h>

#include <cstdio>
#include <exception>

namespace tally::platform {

namespace {

gboolean run_job(gpointer data) {
  auto* job = static_cast<std::function<void()>*>(data);
  try {
    (*job)();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tallymere: a main-thread job failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "tallymere: a main-thread job failed\n");
  }
  return G_SOURCE_REMOVE;
}

void free_job(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void gtk_main_post(std::function<void()> job) {
  // Default priority: jobs go ahead of redraws and idle work, in the order they were posted.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_job, new std::function<void()>(std::move(job)), free_job);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace tally::platform
