// The selected visitor: its journey through the site, starting or opening a chat, copying
// the session id.
#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Localization/ErrorText.h"
#include "Model/Common/Changed.h"
#include "Model/Visitors/VisitorsModel.h"
#include "Services/Detach.h"
#include "Services/Log.h"

// Does nothing for an id that is empty, already selected or not in visitors_, so a repeated click
// does not load the history again.
void VisitorsModel::select(const QString& id) {
  if (id.isEmpty() || selectedId_ == id)
    return;
  const auto it = std::find_if(visitors_.begin(), visitors_.end(), [&](const LiveVisitor& v) { return v.id == id; });
  if (it == visitors_.end())
    return;
  // A copy, because the setters below emit signals, and a slot that changes visitors_ would leave
  // `it` dangling.
  const LiveVisitor visitor = *it;
  setSelectedId(id);
  setSelected(visitor);
  setCopied(false);
  loadHistory(id);
  // The token takes part in the comparison of two requests, so two visitors at the same
  // coordinates still make two different ones. Reveals draw from the same counter.
  if (visitor.geo && visitor.geo->latitude && visitor.geo->longitude)
    map_.setFocus(VisitorMapFocus{*visitor.geo->latitude, *visitor.geo->longitude, ++tokens_});
}

void VisitorsModel::closeDetail() {
  setSelectedId(std::nullopt);
  setSelected(std::nullopt);
  setHistory(std::nullopt);
  setHistoryLoading(false);
  // A history request still under way now holds an outdated number and drops its answer, so it
  // cannot fill the closed detail again.
  ++historyGeneration_;
  setCopied(false);
}

// Changes the id alone. The record follows in applyAnswer, once an answer lists a visitor with
// this id.
void VisitorsModel::setSelectedIdText(const QString& id) {
  setSelectedId(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

QVariant VisitorsModel::selectedValue() const {
  return selected_ ? QVariant(VisitorVariant::of(*selected_, inputs_.strings, now_)) : QVariant();
}

void VisitorsModel::loadHistory(const QString& sessionId) {
  // Each load takes a new number. When A is picked and then B, A's answer comes back with the
  // older number and is dropped, whichever arrives first.
  const int generation = ++historyGeneration_;
  // The previous visitor's rows stay (hidden while loading) so the answer changes them in place
  // instead of every row being destroyed and built again.
  if (assignChanged(history_, std::nullopt))
    emit historyChanged();
  const std::optional<QString> ws = workspaceNow();
  if (!ws) {
    // No answer will come to replace the previous visitor's rows, so they are removed here.
    historyList_.apply({});
    return;
  }
  setHistoryLoading(true);
  const QString workspace = *ws;
  const Strings strings = inputs_.strings;
  detach(this, QStringLiteral("page history"),
         [workspace, sessionId, generation, strings](QPointer<VisitorsModel> self) {
           return self->fetchHistory(workspace, sessionId, generation, strings);
         });
}

QCoro::Task<void> VisitorsModel::fetchHistory(QString workspaceId, QString sessionId, int generation, Strings strings) {
  QPointer<VisitorsModel> self(this);
  try {
    auto request = guarded(self, inputs_.api->pageHistory(workspaceId, sessionId, life_.token()));
    const PageHistory history = co_await std::move(request);
    if (historyGeneration_ != generation)
      co_return;
    // loadHistory left history_ at none, so even an empty journey counts as a change and clears
    // the rows kept from the previous visitor.
    setHistory(VisitorText::steps(history, strings));
    setHistoryLoading(false);
  } catch (const Cancelled&) {
  } catch (const std::exception& e) {
    // The failure can arrive after the model is gone; members may be used only past this check.
    if (!self)
      co_return;
    Log::failure(QStringLiteral("page history"), errorDescription(e));
    if (historyGeneration_ == generation) {
      // Emptied directly: history_ is already none, so setHistory would see no change and leave
      // the old rows.
      historyList_.apply({});
      setHistoryLoading(false);
    }
  }
}

void VisitorsModel::chatWith(const QString& id) {
  // The selected record is tried first because it stays when its visitor drops out of the list,
  // and a chat can still be started from it.
  if (selected_ && selected_->id == id) {
    chat(*selected_);
    return;
  }
  for (const LiveVisitor& v : visitors_)
    if (v.id == id) {
      chat(v);
      return;
    }
}

void VisitorsModel::chat(const LiveVisitor& visitor) {
  // The visitor is captured by value, since the task can outlive the caller's reference.
  detach(this, QStringLiteral("start chat"),
         [visitor](QPointer<VisitorsModel> self) { return self->runChat(visitor); });
}

QCoro::Task<void> VisitorsModel::runChat(LiveVisitor visitor) {
  const std::optional<QString> ws = workspaceNow();
  // One chat start at a time: a second click while a request runs is ignored.
  if (!ws || chatBusy_)
    co_return;
  setChatBusy(true);
  QPointer<VisitorsModel> self(this);
  const auto openInbox = [this](const QString& conversationId) {
    if (inputs_.openConversation)
      inputs_.openConversation(conversationId);
  };
  // An existing conversation is opened without asking the backend.
  if (visitor.conversation) {
    setChatBusy(false);
    openInbox(visitor.conversation->id);
    co_return;
  }
  try {
    auto request = guarded(self, inputs_.api->startChatWithVisitor(*ws, visitor.id, life_.token()));
    const StartChatResult result = co_await std::move(request);
    // Released before the workspace is compared, so leaving the workspace does not keep the chat
    // action busy.
    setChatBusy(false);
    // A workspace left meanwhile: the conversation is not this workspace's to open.
    if (result.conversationId && stillCurrent(ws))
      openInbox(*result.conversationId);
  } catch (const Cancelled&) {
  } catch (const std::exception& e) {
    if (!self)
      co_return;
    Log::failure(QStringLiteral("start chat"), errorDescription(e));
    setChatBusy(false);
    setNotice(Notice::error(ErrorText::of(e, inputs_.strings)));
  }
}

void VisitorsModel::clearNotice() { setNotice({}); }

void VisitorsModel::copySession(const QString& id) {
  // An empty id stands for the selected visitor.
  const std::optional<QString> value = id.isEmpty() ? selectedId_ : std::optional<QString>(id);
  if (!value || !inputs_.clipboard)
    return;
  inputs_.clipboard(*value);
  // The mark belongs to the selected visitor; copying another one's id leaves it as it was.
  if (selectedId_ == value)
    setCopied(true);
}

void VisitorsModel::setSelectedId(std::optional<QString> id) {
  if (!assignChanged(selectedId_, std::move(id)))
    return;
  map_.pinList()->setSelected(selectedId_);
  emit selectedIdChanged();
}

void VisitorsModel::setSelected(std::optional<LiveVisitor> visitor) {
  if (assignChanged(selected_, std::move(visitor)))
    emit selectedChanged();
}

void VisitorsModel::setHistory(std::optional<QList<VisitStep>> steps) {
  if (!assignChanged(history_, std::move(steps)))
    return;
  // The rows change before the signal, so a slot that reads the list finds the new journey.
  historyList_.apply(history_.value_or(QList<VisitStep>()));
  emit historyChanged();
}

void VisitorsModel::setHistoryLoading(bool on) {
  if (assignChanged(historyLoading_, on))
    emit historyLoadingChanged();
}

void VisitorsModel::setChatBusy(bool on) {
  if (assignChanged(chatBusy_, on))
    emit chatBusyChanged();
}

void VisitorsModel::setNotice(Notice notice) {
  if (assignChanged(notice_, std::move(notice)))
    emit noticeChanged();
}

void VisitorsModel::setCopied(bool on) {
  if (assignChanged(copied_, on))
    emit copiedChanged();
}

void VisitorsModel::selectFromMap(const QString& id) {
  const auto it = std::find_if(visitors_.begin(), visitors_.end(), [&](const LiveVisitor& v) { return v.id == id; });
  // A pin can belong to a visitor the list does not hold; a click on it does nothing.
  if (it == visitors_.end())
    return;
  const QList<LiveVisitor> shown = visible();
  // The filters are dropped only when they hide this visitor, and before the reveal, so that its
  // row exists when the list is asked to scroll to it.
  if (std::none_of(shown.begin(), shown.end(), [&](const LiveVisitor& v) { return v.id == id; })) {
    setSearch(QString());
    setOnlineOnly(false);
    setChatOnly(false);
    setCountry(std::nullopt);
  }
  select(id);
  // select() returns early for the visitor already selected, but the new token still makes this a
  // fresh request, so a second click scrolls again.
  setReveal(VisitorReveal{id, ++tokens_});
}

void VisitorsModel::setReveal(std::optional<VisitorReveal> reveal) {
  if (assignChanged(reveal_, std::move(reveal)))
    emit revealChanged();
}
