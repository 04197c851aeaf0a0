#pragma once

#include <QString>
#include <QStringList>

// The log lines of one call. A room token travels in the media server URL's query and the
// media client's and the transport's error texts may quote that URL, so every line drops
// the query (and fragment) of any URL it holds and blanks out the call's secrets (the room
// token, the relay credential) wherever they appear. Cheap to copy into a task.
class CallLog {
public:
  // "[call] " + text
  void line(const QString& text) const;
  // "[error] " + area + ": " + description
  void failure(const QString& area, const QString& description) const;

  // A secret that must never reach the log; empty texts are ignored.
  void addSecret(const QString& secret);

  QString redacted(const QString& text) const;
  // Only the URL rule, for lines written without a call at hand.
  static QString withoutQueries(const QString& text);

private:
  QStringList secrets_;
};
