#pragma once

#include "ChatOutbox.h"
#include "Core/Localization/Strings.h"
#include "Model/Common/Notice.h"
#include "VoiceRecorder.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The composer under a thread: the draft, the one pending file (picked, dropped, pasted or a
// finished voice note, within the size limit and the types that may be sent), the recorder
// and whether there is anything to send. The thread model that holds it sends what it holds
// and is told of refusals and recorder failures through noticeRaised. Main thread only.
class Composer : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("held by the conversation and team-chat models")
  Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
  Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
  Q_PROPERTY(bool hasPendingFile READ hasPendingFile NOTIFY pendingFileChanged)
  Q_PROPERTY(QString pendingFileName READ pendingFileName NOTIFY pendingFileChanged)
  Q_PROPERTY(QString pendingFileMime READ pendingFileMime NOTIFY pendingFileChanged)
  Q_PROPERTY(QByteArray pendingFileData READ pendingFileData NOTIFY pendingFileChanged)
  Q_PROPERTY(VoiceRecorder* recorder READ recorder CONSTANT)
  // A picked file is being read.
  Q_PROPERTY(bool attaching READ attaching NOTIFY attachingChanged)

public:
  static constexpr qint64 kMaxFileBytes = 26'214'400; // 25 MiB
  static constexpr double kShortestNote = 1.0;
  static constexpr qint64 kSmallestNote = 1024;

  // How the holder differs: the log area's prefix ("team " or none), the action of the notice
  // when the microphone fails ("micSettings" or none), whether a recording that yields nothing
  // is reported.
  struct Rules {
    QString logPrefix;
    QString micAction;
    bool reportsLostNote = false;
  };

  explicit Composer(Rules rules, QObject* parent = nullptr);
  ~Composer() override;

  void setStrings(const Strings& strings) { strings_ = strings; }
  // Whether files and voice notes are taken now (an AI-managed conversation takes none).
  std::function<bool()> takesFiles;

  // Files and voice notes are taken now.
  bool acceptsFiles() const { return !takesFiles || takesFiles(); }
  const QString& draft() const { return draft_; }
  void setDraft(const QString& draft);
  bool canSend() const { return !draft_.trimmed().isEmpty() || pendingFile_.has_value(); }
  const std::optional<PendingFile>& pendingFile() const { return pendingFile_; }
  // Observers are told at every assignment.
  void setPendingFile(std::optional<PendingFile> file);
  VoiceRecorder* recorder() { return &recorder_; }

  // A picked or dropped file, read on a worker; the last pick wins.
  void attach(const QString& path);
  bool attaching() const { return attaching_; }
  Q_INVOKABLE void attachFile(const QUrl& url);
  // Pasted bytes or a voice note.
  Q_INVOKABLE void attach(const QString& name, const QString& mime, const QByteArray& data);
  Q_INVOKABLE void clearPendingFile() { setPendingFile(std::nullopt); }
  Q_INVOKABLE void toggleRecording();
  // Keeping finishes the note in the background; it becomes the pending file once whole.
  Q_INVOKABLE void stopRecording(bool keep);

  bool hasPendingFile() const { return pendingFile_.has_value(); }
  QString pendingFileName() const { return pendingFile_ ? pendingFile_->name : QString(); }
  QString pendingFileMime() const { return pendingFile_ ? pendingFile_->mime : QString(); }
  QByteArray pendingFileData() const { return pendingFile_ ? pendingFile_->data : QByteArray(); }

signals:
  void draftChanged();
  void canSendChanged();
  void pendingFileChanged();
  void attachingChanged();
  // A refusal, a file that could not be read, a microphone that failed.
  void noticeRaised(const Notice& notice);

private:
  void refuse(bool tooLarge);
  void keepNote(const std::optional<VoiceRecorder::Recording>& note);
  void tell(const Notice& notice);
  void recheckCanSend();
  void setAttaching(bool on);

  Rules rules_;
  Strings strings_;
  QString draft_;
  bool canSend_ = false;
  std::optional<PendingFile> pendingFile_;
  VoiceRecorder recorder_;
  quint64 picks_ = 0;
  bool attaching_ = false;
};
