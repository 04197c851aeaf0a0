/*
 * Runs the engine on a detached thread that takes jobs from a queue. Callers change the shared
 * state under m_ and then wake run(), which picks its work under that lock but runs jobs and frees
 * garbage without it, so both may call back into the worker. release() lets the queue finish,
 * whereas endAll() discards it and waits.
 */
#include "Core/Cache/LocalStoreWorker.h"

#include <QCoreApplication>

#include <thread>

namespace {

// Every thread that has not ended, for the application's end.
struct Live {
  std::mutex m;
  std::vector<std::weak_ptr<LocalStore::Worker>> workers;
};

Live& live() {
  static Live* l = new Live; // never destroyed: threads may still look at it during exit
  return *l;
}

} // namespace

LocalStore::Worker::Worker(QString databasePath) : engine_(std::make_unique<Engine>(std::move(databasePath))) {}

std::shared_ptr<LocalStore::Worker> LocalStore::Worker::start(QString databasePath) {
  auto worker = std::make_shared<Worker>(std::move(databasePath));
  {
    Live& l = live();
    std::lock_guard lock(l.m);
    std::erase_if(l.workers, [](const std::weak_ptr<Worker>& w) { return w.expired(); });
    l.workers.push_back(worker);
  }
  static std::once_flag hooked;
  // Hooked once per process; Qt runs the routine while the application object is being destroyed.
  std::call_once(hooked, [] { qAddPostRoutine(&Worker::endAll); });
  // The thread holds its worker until it ends.
  std::thread([worker] { worker->run(); }).detach();
  return worker;
}

void LocalStore::Worker::post(Job job) {
  {
    std::lock_guard lock(m_);
    if (abandoned_)
      return;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void LocalStore::Worker::release() {
  {
    std::lock_guard lock(m_);
    released_ = true;
  }
  wake_.notify_one();
}

bool LocalStore::Worker::ended() const {
  std::lock_guard lock(m_);
  return ended_;
}

bool LocalStore::Worker::reclaim(std::function<void()> free) {
  {
    std::lock_guard lock(m_);
    if (exiting_)
      return false;
    garbage_.push_back(std::move(free));
  }
  wake_.notify_one();
  return true;
}

void LocalStore::Worker::run() {
  for (;;) {
    Job job;
    std::vector<std::function<void()>> garbage;
    // Declared outside the lock's scope: destroying a dropped job may free an answer, which calls
    // reclaim() and locks m_ again.
    std::deque<Job> dropped;
    {
      std::unique_lock lock(m_);
      wake_.wait(lock, [&] { return !jobs_.empty() || !garbage_.empty() || released_ || abandoned_; });
      if (abandoned_)
        dropped.swap(jobs_);
      garbage.swap(garbage_);
      if (!jobs_.empty()) {
        job = std::move(jobs_.front());
        jobs_.pop_front();
      } else if ((released_ || abandoned_) && garbage.empty()) {
        // Set under the lock that found no garbage left, so reclaim() either got in earlier or is
        // refused.
        exiting_ = true;
        break;
      }
    }
    if (job)
      job(*engine_);
    garbage.clear(); // frees what callers let go, after this job's answer went out
  }
  // Comes before ended_ is set, so whoever sees that flag knows the connection is closed.
  engine_.reset(); // closes the connection
  {
    std::lock_guard lock(m_);
    ended_ = true;
  }
  endedCv_.notify_all();
}

void LocalStore::Worker::endAll() {
  std::vector<std::shared_ptr<Worker>> workers;
  {
    Live& l = live();
    std::lock_guard lock(l.m);
    for (const std::weak_ptr<Worker>& w : l.workers)
      if (auto s = w.lock())
        workers.push_back(std::move(s));
    l.workers.clear();
  }
  // All workers are told before any is waited for, so their last jobs finish side by side.
  for (const auto& w : workers) {
    {
      std::lock_guard lock(w->m_);
      w->abandoned_ = true;
    }
    w->wake_.notify_one();
  }
  for (const auto& w : workers) {
    std::unique_lock lock(w->m_);
    w->endedCv_.wait(lock, [&] { return w->ended_; });
  }
}
