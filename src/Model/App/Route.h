#pragma once

#include "Core/Api/Records/Conversation.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The section the main window shows: an inbox filter, a channel inbox or one of the other
// sections. Falls back to the open inbox.
class Route {
  Q_GADGET
  QML_VALUE_TYPE(route)
  Q_PROPERTY(Kind kind READ kind CONSTANT)
  Q_PROPERTY(QString filter READ filterRaw CONSTANT)
  Q_PROPERTY(QString channel READ channel CONSTANT)

public:
  enum class Kind { Inbox, Channel, Colleagues, Contacts, Visitors, Calls, Email, Analytics };
  Q_ENUM(Kind)

  Route() = default; // the open inbox
  static Route inbox(InboxFilter filter) { return Route(Kind::Inbox, filter, {}); }
  static Route channelInbox(QString key) { return Route(Kind::Channel, InboxFilter::open, std::move(key)); }
  static Route section(Kind kind) { return Route(kind, InboxFilter::open, {}); }
  static Route fallback() { return Route(); }

  Kind kind() const { return kind_; }
  // Meaningful for an inbox route only.
  InboxFilter filter() const { return filter_; }
  QString filterRaw() const { return kind_ == Kind::Inbox ? rawValue(filter_) : QString(); }
  // Meaningful for a channel route only.
  QString channel() const { return channel_; }
  bool isInboxOrChannel() const { return kind_ == Kind::Inbox || kind_ == Kind::Channel; }

  // The route a page name opens: "contacts", "visitors", "calls", "colleagues", "email",
  // "analytics" (exactly); any other name, or none, the open inbox.
  static Route forPage(const std::optional<QString>& page);

  friend bool operator==(const Route& a, const Route& b) {
    if (a.kind_ != b.kind_)
      return false;
    if (a.kind_ == Kind::Inbox)
      return a.filter_ == b.filter_;
    if (a.kind_ == Kind::Channel)
      return a.channel_ == b.channel_;
    return true;
  }

private:
  Route(Kind kind, InboxFilter filter, QString channel) : kind_(kind), filter_(filter), channel_(std::move(channel)) {}
  Kind kind_ = Kind::Inbox;
  InboxFilter filter_ = InboxFilter::open;
  QString channel_;
};

size_t qHash(const Route& route, size_t seed = 0) noexcept;
