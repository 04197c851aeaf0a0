#pragma once

// The store's thread. Internal to LocalStore.

#include "Core/Cache/LocalStoreEngine.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// One thread, one engine, one queue. Jobs run in order; answers the callers have let go
// come back here to be freed, after the job that runs next has handed over its own answer.
// Once its store is gone and nothing is queued, the thread closes the connection and ends:
// nothing waits for that. Only the application's end waits, for the job running then (the
// ones still queued are dropped).
class LocalStore::Worker : public std::enable_shared_from_this<Worker> {
public:
  using Job = std::function<void(Engine&)>;

  static std::shared_ptr<Worker> start(QString databasePath);
  explicit Worker(QString databasePath);

  void post(Job job);
  // The store is gone: no job comes after this.
  void release();
  // True once the thread has closed the connection and ended.
  bool ended() const;

  // An answer for a caller; whoever holds it last, it is freed on this thread while the
  // thread runs.
  template <class T> static std::shared_ptr<const T> answer(const std::weak_ptr<Worker>& worker, T value) {
    return std::shared_ptr<const T>(new T(std::move(value)), [worker](const T* p) {
      if (auto w = worker.lock(); w && w->reclaim([p] { delete p; }))
        return;
      delete p;
    });
  }

  // The application is ending: every thread drops its queue, and this waits for the job
  // each is running.
  static void endAll();

private:
  void run();
  // False once the thread has ended: the caller then frees it itself.
  bool reclaim(std::function<void()> free);

  mutable std::mutex m_;
  std::condition_variable wake_, endedCv_;
  std::deque<Job> jobs_;
  std::vector<std::function<void()>> garbage_;
  bool released_ = false;
  bool abandoned_ = false;
  bool exiting_ = false; // no more garbage is taken
  bool ended_ = false;
  std::unique_ptr<Engine> engine_;
};
