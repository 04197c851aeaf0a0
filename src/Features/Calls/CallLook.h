#pragma once

#include "Model/Calls/LiveCall.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

// The rules of the call views: the status line's colour, note bylines,
// the caller's avatar inputs and the desktop's privacy settings. The views bind to these.
class CallLook : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // Whether this desktop has a settings program that can show its camera and microphone pages.
  Q_PROPERTY(bool canOpenPrivacySettings READ canOpenPrivacySettings CONSTANT)
  // The call views are dark whatever the appearance: the palette's dark values.
  Q_PROPERTY(QColor brand READ brand CONSTANT)
  Q_PROPERTY(QColor danger READ danger CONSTANT)
  Q_PROPERTY(QColor warning READ warning CONSTANT)
  Q_PROPERTY(QColor success READ success CONSTANT)
  Q_PROPERTY(QColor line READ line CONSTANT)
  Q_PROPERTY(QColor muted READ muted CONSTANT)
  Q_PROPERTY(QColor ink READ ink CONSTANT)
  Q_PROPERTY(QColor background READ background CONSTANT)
  Q_PROPERTY(QColor popover READ popover CONSTANT)

public:
  static constexpr int kNoteLimit = 2000;
  static constexpr int kReasonLimit = 200;
  // The grey of every status but a running clock, whatever the appearance.
  static inline const QColor kMuted = QColor(152, 162, 179);

  explicit CallLook(QObject* parent);
  static CallLook* create(QQmlEngine* qml, QJSEngine* js);

  // The colour of a status line (LiveCall::StatusColor).
  Q_INVOKABLE QColor statusTint(int statusColor) const;

  // A note's byline: its author and its list stamp, joined by " · " when both are there.
  static QString byline(const std::optional<QString>& author, const std::optional<QDateTime>& at, const QDateTime& now,
                        const Strings& strings);
  Q_INVOKABLE QString byline(LiveCall* call, const QVariant& author, const QDateTime& at) const;
  // The first `limit` user-perceived characters of `text`.
  Q_INVOKABLE static QString clipGraphemes(const QString& text, int limit);
  // Only blanks and line breaks.
  Q_INVOKABLE static bool blank(const QString& text) { return text.trimmed().isEmpty(); }

  // Whether the warning notice shows beside the permission notice: a device's warning says
  // what the permission notice already says once a device is refused, so one cause gives one
  // notice; the relay warning has a cause of its own.
  static bool showsWarning(const QString& warningKey, LiveCall::Device blocked);
  Q_INVOKABLE static bool showsWarning(const QString& warningKey, int blocked) {
    return showsWarning(warningKey, LiveCall::Device(blocked));
  }

  // What a key does in the call notes' entry: Return does what it does in every composer
  // (ComposerKeys: it sends, or with Shift or Alt held adds a line break at the end of the
  // draft); other keys are the field's.
  enum class NoteKey { field, send, lineBreak };
  static NoteKey noteKey(int key, Qt::KeyboardModifiers modifiers);
  // Does it to the call's draft; true when the key was taken.
  Q_INVOKABLE static bool noteKeyPressed(LiveCall* call, int key, int modifiers);

  // What the avatar of a conversation's call is drawn from: name, email, imageURL, os,
  // countryCode; any other call is faceless, its caller drawn from deskSessionOf().
  Q_INVOKABLE QVariantMap avatarOf(LiveCall* call) const;
  // The desk call's session as the views read call records; undefined for none.
  Q_INVOKABLE QVariant deskSessionOf(LiveCall* call) const;

  bool canOpenPrivacySettings() const { return !settingsProgram().isEmpty(); }
  // The desktop's settings page of the blocked device (LiveCall::Device).
  Q_INVOKABLE void openPrivacySettings(int device) const;
  // The settings program and its arguments for a device; empty where none is known.
  static QStringList privacySettingsCommand(LiveCall::Device device, const QString& program);
  static QString settingsProgram();

  static QColor brand();
  static QColor danger();
  static QColor warning();
  static QColor success();
  static QColor line();
  static QColor muted() { return kMuted; }
  static QColor ink() { return QColor(232, 236, 244); }
  static QColor background() { return QColor(12, 14, 20); }
  static QColor popover() { return QColor(20, 23, 31); }

private:
  // The texts of the call's language; the interface's without a call.
  static Strings strings(const LiveCall* call);
};
