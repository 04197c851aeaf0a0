/*
 * Keeps the whole thread in rows_ and the part being drawn in rowModel_, and emits a signal only
 * when a value really changes. The editing verbs change a copy of rows_ and hand it to setRows,
 * which decides whether the model gets the newest rows or all of them; showAll later completes a
 * partial model.
 */
#include "TeamChatThread.h"

#include "Model/Thread/NewestRows.h"

#include <algorithm>

TeamChatThread::TeamChatThread(QObject* parent) : QObject(parent) {}

void TeamChatThread::setRows(QList<ChatRow> rows) {
  // An empty list filled with a long thread builds only the rows its first frame shows.
  if (NewestRows::fillNewest(rowModel_, rows, firstRows_)) {
    rows_ = std::move(rows);
    setPartial(true);
    emit rowsChanged();
    return;
  }
  // A poll that brings the same rows leaves a partial list's older ones to showAll().
  if (rows == rows_)
    return;
  rows_ = std::move(rows);
  // Any changed list is applied whole, so one message appended to a partial thread also brings in
  // its older rows.
  rowModel_.apply(rows_);
  setPartial(false);
  emit rowsChanged();
}

void TeamChatThread::showAll() {
  if (!partial_)
    return;
  rowModel_.apply(rows_);
  setPartial(false);
}

void TeamChatThread::setFirstRows(int count) {
  // A negative count becomes 0, all rows at once. The count is read by the next setRows; rows
  // already shown stay as they are.
  count = std::max(0, count);
  if (count == firstRows_)
    return;
  firstRows_ = count;
  emit firstRowsChanged();
}

void TeamChatThread::setPartial(bool on) {
  if (on == partial_)
    return;
  partial_ = on;
  emit partialChanged();
}

void TeamChatThread::append(const ChatRow& row) {
  QList<ChatRow> shown = rows_;
  shown.append(row);
  setRows(std::move(shown));
}

void TeamChatThread::replace(const QString& id, const ChatRow& row) {
  QList<ChatRow> shown = rows_;
  for (ChatRow& r : shown)
    if (r.id == id)
      r = row;
  setRows(std::move(shown));
}

void TeamChatThread::removeIf(const std::function<bool(const ChatRow&)>& drop) {
  QList<ChatRow> shown = rows_;
  shown.removeIf(drop);
  setRows(std::move(shown));
}

void TeamChatThread::setLoading(bool on) {
  if (on == loading_)
    return;
  loading_ = on;
  emit loadingChanged();
}

void TeamChatThread::setBanner(std::optional<Notice> banner) {
  if (banner == banner_)
    return;
  banner_ = std::move(banner);
  emit bannerChanged();
}

void TeamChatThread::setSentCount(int count) {
  if (count == sentCount_)
    return;
  sentCount_ = count;
  emit sentCountChanged();
}
