#include "TeamChatThread.h"

TeamChatThread::TeamChatThread(QObject* parent) : QObject(parent) {}

void TeamChatThread::setRows(QList<ChatRow> rows) {
  if (rows == rows_)
    return;
  rows_ = std::move(rows);
  rowModel_.apply(rows_);
  emit rowsChanged();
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
