/*
 * Answers what the call views ask about a LiveCall passed in, and keeps no state of its own. The
 * static rules work on plain values, while the overloads for QML convert loose arguments and add
 * the current time and the call's texts before handing over to them. Keys in the notes entry are
 * first classified, then applied to the call's draft.
 */
#include "CallLook.h"

#include "ComposerKeys.h"
#include "Core/Inbox/Display.h"
#include "Core/Localization/Digits.h"
#include "DesignSystem/AppEnvironment.h"
#include "DesignSystem/Palette.h"
#include "Model/CallDesk/CallDeskVariant.h"
#include "Services/Clock.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTextBoundaryFinder>

CallLook::CallLook(QObject* parent) : QObject(parent) {}

// Each engine gets an instance of its own, which nothing here marks as owned by C++.
CallLook* CallLook::create(QQmlEngine*, QJSEngine*) { return new CallLook(nullptr); }

QColor CallLook::statusTint(int statusColor) const {
  return LiveCall::StatusColor(statusColor) == LiveCall::StatusColor::Live ? success() : kMuted;
}

// Empty parts are left out before joining, so a note with only an author shows no stray dot, and
// one with neither part gives an empty string.
QString CallLook::byline(const std::optional<QString>& author, const std::optional<QDateTime>& at, const QDateTime& now,
                         const Strings& strings) {
  QStringList parts;
  if (author && !author->isEmpty())
    parts << *author;
  if (at && at->isValid()) {
    const QString stamp = Display::listStamp(*at, now, strings);
    if (!stamp.isEmpty())
      parts << stamp;
  }
  return parts.join(QStringLiteral(" \u00B7 "));
}

QString CallLook::byline(LiveCall* call, const QVariant& author, const QDateTime& at) const {
  std::optional<QString> who;
  // Undefined or null from QML becomes an absent author, not an empty name.
  if (author.isValid() && !author.isNull())
    who = author.toString();
  std::optional<QDateTime> when;
  if (at.isValid())
    when = at;
  return byline(who, when, Clock::shared().now(), strings(call));
}

QString CallLook::clipGraphemes(const QString& text, int limit) {
  // size() counts UTF-16 units, and a text never has more graphemes than units, so a short one
  // needs no scan.
  if (text.size() <= limit)
    return text;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() != -1) {
    ++count;
    // The cut falls on a grapheme boundary: "a", an emoji of two units and "b" with a limit of 2
    // give the first three units, leaving the emoji whole.
    if (count == limit)
      return text.left(finder.position());
  }
  return text;
}

bool CallLook::showsWarning(const QString& warningKey, LiveCall::Device blocked) {
  if (warningKey.isEmpty())
    return false;
  const bool deviceWarning =
      warningKey == QLatin1String("callNoMicrophone") || warningKey == QLatin1String("callNoCamera");
  // Either blocked device hides both device warnings, not just its own.
  return !deviceWarning || blocked == LiveCall::Device::None;
}

CallLook::NoteKey CallLook::noteKey(int key, Qt::KeyboardModifiers modifiers) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter)
    return NoteKey::field;
  return ComposerKeys::returnAction(int(modifiers), false, false) == ComposerKeys::ReturnAction::LineBreak
             ? NoteKey::lineBreak
             : NoteKey::send;
}

// The result tells the caller whether to keep the key from the text field. Return is taken even
// without a call, though then nothing is sent or changed.
bool CallLook::noteKeyPressed(LiveCall* call, int key, int modifiers) {
  switch (noteKey(key, Qt::KeyboardModifiers(modifiers))) {
  case NoteKey::field:
    return false;
  case NoteKey::send:
    if (call)
      call->addNote();
    return true;
  case NoteKey::lineBreak:
    if (call)
      call->setNoteDraft(ComposerKeys::withLineBreak(call->noteDraft()));
    return true;
  }
  return false;
}

QVariantMap CallLook::avatarOf(LiveCall* call) const {
  QVariantMap out;
  if (!call)
    return out;
  // An absent value becomes an invalid QVariant, which QML reads as undefined, the same as a key
  // that was never set.
  auto opt = [](const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); };
  if (const auto& c = call->conversation()) {
    if (c->contacts) {
      out[QStringLiteral("name")] = opt(c->contacts->name);
      out[QStringLiteral("email")] = opt(c->contacts->email);
      out[QStringLiteral("imageURL")] = opt(c->contacts->avatarUrl);
    }
    out[QStringLiteral("os")] = opt(c->visitorOs);
    out[QStringLiteral("countryCode")] = opt(c->visitorCountryCode);
    out[QStringLiteral("faceless")] = false;
    return out;
  }
  out[QStringLiteral("faceless")] = true;
  return out;
}

QVariant CallLook::deskSessionOf(LiveCall* call) const {
  // Complements avatarOf(): a session is given only for a call without a conversation, which that
  // method marks as faceless.
  if (!call || call->conversation() || !call->desk() || !call->desk()->session)
    return QVariant();
  return CallDeskVariant::of(*call->desk()->session);
}

// Searches the PATH on each call; an empty result means the program isn't installed, and then no
// command is built.
QString CallLook::settingsProgram() { return QStandardPaths::findExecutable(QStringLiteral("gnome-control-center")); }

QStringList CallLook::privacySettingsCommand(LiveCall::Device device, const QString& program) {
  if (program.isEmpty())
    return {};
  // The program comes first and its page after it, as openPrivacySettings() splits them. Every
  // device other than Video leads to the microphone page.
  return {program, device == LiveCall::Device::Video ? QStringLiteral("camera") : QStringLiteral("microphone")};
}

void CallLook::openPrivacySettings(int device) const {
  const QStringList command = privacySettingsCommand(LiveCall::Device(device), settingsProgram());
  if (command.isEmpty())
    return;
  // Detached, so the settings window doesn't depend on this process staying open.
  QProcess::startDetached(command.first(), command.mid(1));
}

Strings CallLook::strings(const LiveCall* call) {
  // The call's own texts come first; only without them is the interface language used, with
  // English for an unknown code.
  if (call && call->inputs().strings)
    return call->inputs().strings();
  return Strings(Language::fromRaw(AppEnvironment::currentLanguage()).value_or(Language::en), Strings::shared());
}

QColor CallLook::brand() { return Palette::color(Palette::Brand, Palette::Dark); }
QColor CallLook::danger() { return Palette::color(Palette::Danger, Palette::Dark); }
QColor CallLook::warning() { return Palette::color(Palette::Warning, Palette::Dark); }
QColor CallLook::success() { return Palette::color(Palette::Success, Palette::Dark); }
QColor CallLook::line() { return Palette::color(Palette::Line, Palette::Dark); }
