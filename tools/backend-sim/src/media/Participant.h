#pragma once

#include "media/AccessToken.h"
#include "media/Forwarder.h"
#include "media/PeerConnection.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <memory>

#include <QWebSocket>
struct _livekit_SignalResponse;
struct _livekit_SignalRequest;
struct _livekit_ParticipantInfo;
struct _livekit_TrackInfo;

namespace sim::media {

class Room;
class MediaServer;

struct Track {
  QString sid;
  QString cid;
  QString name;
  QString stream;
  int type = 0;   // livekit.TrackType
  int source = 0; // livekit.TrackSource
  bool muted = false;
  bool simulcast = false;
  bool stereo = false;
  bool disableDtx = false;
  bool disableRed = false;
  quint32 width = 0;
  quint32 height = 0;
  QByteArray mid; // the publisher's media section
  int payloadType = -1;
  bool ready = false;             // negotiated with the publisher: subscribers may get it
  QList<Forwarder::Layer> layers; // as the publisher announced them
  std::shared_ptr<Forwarder> forwarder = std::make_shared<Forwarder>();

  bool isAudio() const { return type == 0; }
  QByteArray mimeType() const { return isAudio() ? "audio/opus" : "video/VP8"; }
  QByteArray rtpCaps() const;
  void fill(_livekit_TrackInfo& out) const;
};

// One participant of a room: its signalling socket, its publisher connection (it sends, the
// room receives) and subscriber connection (the room sends what it subscribed to), and the
// tracks it published. A generated participant has no socket and no connections; its tracks
// are fed inside the server.
class Participant : public QObject {
  Q_OBJECT
public:
  Participant(Room& room, MediaServer& server, const AccessGrant& grant, bool generated = false);
  ~Participant() override;

  QString sid;
  QString identity;
  QString name;
  QString metadata;
  qint64 joinedAtMs = 0;
  bool canPublish = true;
  bool canSubscribe = true;
  bool canPublishData = true;
  bool autoSubscribe = true;
  const bool generated;
  quint32 version = 1;
  bool active = false; // a connection reached the connected state
  QList<std::shared_ptr<Track>> tracks;

  Room& room() const { return room_; }
  std::shared_ptr<Track> track(const QString& sid) const;
  void fillInfo(_livekit_ParticipantInfo& out, bool disconnected = false) const;

  // Signalling. A join gets the join response from the room; a resume gets the reconnect
  // response and what was held back while the socket was gone.
  void attach(QWebSocket* socket);
  void resume(QWebSocket* socket);
  bool signalConnected() const { return socket_ != nullptr; }
  void dropSignalling();
  void send(const _livekit_SignalResponse& message);
  // Ends the participant's session: a leave to the client (when `notify`), then the socket closes.
  void disconnectClient(int reason, bool notify);

  // The subscriber connection, offered at once with the tracks already in the room.
  void startSubscriber(const QList<std::shared_ptr<Track>>& existing);
  void subscribe(const std::shared_ptr<Track>& track);
  void unsubscribe(const QString& trackSid);
  QStringList subscribedTrackSids() const { return subscriptions_.keys(); }
  // The data channels the client opened on its publisher connection.
  int clientDataChannels() const { return publisher_ ? publisher_->dataChannelCount() : 0; }
  // Packets the room sent it again, on its requests.
  quint64 retransmittedPackets() const { return subscriber_ ? subscriber_->retransmittedPackets() : 0; }
  // Video packets of its own the room asked it for again, and the gaps it never filled.
  quint64 nackedPackets() const { return publisher_ ? publisher_->nackedPackets() : 0; }
  quint64 unrecoveredPackets() const { return publisher_ ? publisher_->unrecoveredPackets() : 0; }

  // Generated participants.
  std::shared_ptr<Track> addGeneratedTrack(int type, const QString& name, int payloadType, quint32 w, quint32 h);

Q_SIGNALS:
  void gone(Participant* self, int reason); // left, removed or timed out
  void changed(Participant* self);          // tracks or state: the others need an update
  void trackReady(Participant* self, std::shared_ptr<Track> track);
  void trackUnpublished(Participant* self, const QString& trackSid);

private:
  struct Subscription {
    std::shared_ptr<Track> track;
    std::shared_ptr<PeerConnection::Sender> sender;
    QString ownerSid;
    bool live = false; // negotiated: packets flow
    int quality = 2;   // what the subscriber asked for (high)
    quint32 width = 0;
    quint32 height = 0;
  };

  void onMessage(const QByteArray& bytes);
  void onSocketGone();
  void handleOffer(const QByteArray& sdp, quint32 id);
  void handleAnswer(const QByteArray& sdp);
  void handleTrickle(const QByteArray& candidateInit, int target);
  void handleAddTrack(const _livekit_SignalRequest& r);
  void sendTrackPublished(const Track& t);
  void releaseHeldPublished();
  void handleMute(const QString& trackSid, bool muted);
  void handleSubscription(const _livekit_SignalRequest& r);
  void handleTrackSettings(const _livekit_SignalRequest& r);
  void takeSimulcast(const QByteArray& offer);
  void renegotiateSubscriber();
  void sendCandidate(int target, int mline, const QByteArray& mid, const QByteArray& candidate);
  void mapPublishedTracks(const QByteArray& offer);
  PeerConnection* makeConnection(const QString& role);
  void ensurePublisher();
  void touch();

  Room& room_;
  MediaServer& server_;
  QPointer<QWebSocket> socket_;
  QList<QByteArray> held_; // sent while the socket was gone
  PeerConnection* publisher_ = nullptr;
  PeerConnection* subscriber_ = nullptr;
  QList<std::pair<int, QByteArray>> earlyPublisherCandidates_;
  QList<quint32> publisherOfferIds_;  // offers not answered yet
  QList<QByteArray> publisherOffers_; // the same offers as sent (before trimming)
  QHash<QString, Subscription> subscriptions_;
  // The forwarder of each section the publisher sends on; read on streaming threads.
  using Routes = std::pair<std::mutex, QHash<QByteArray, std::shared_ptr<Forwarder>>>;
  std::shared_ptr<Routes> publisherRoutes_ = std::make_shared<Routes>();
  QHash<QString, std::shared_ptr<Track>> pendingTracks_; // by cid, until their section is offered
  // Tracks taken while an earlier one's section was still to be offered: their answer waits for
  // that offer. A client that negotiates on a debounce can miss a request that comes while its
  // offer is being made (LiveKit's native SDK does), and would never offer the later track.
  QList<std::shared_ptr<Track>> heldPublished_;
  QElapsedTimer sinceUnofferedTrack_; // since a track was taken and its section not offered yet
  bool subscriberOfferOut_ = false;
  bool subscriberOfferAgain_ = false;
  bool holdOffers_ = false;
  QByteArray lastSubscriberOffer_;
  QSet<QString> offered_; // the subscriptions the offer out carries
  QTimer departure_;
  QTimer pingWatch_;
};

} // namespace sim::media
