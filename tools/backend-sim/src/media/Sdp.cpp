/*
 * Reads and rewrites session descriptions as lists of lines, without keeping anything between
 * calls. sections() puts the session part at index 0 and each media section after it, and parse()
 * makes one Media per media section, so media[i - 1] describes secs[i] throughout. The functions
 * that adapt an answer look up the offer's section by mid; trimPublisherOffer() and labelOffer()
 * change an offer on its own. The rewriting ones flatten their sections and end in join().
 */
#include "media/Sdp.h"

#include <QSet>

namespace sim::media::sdp {
namespace {

QList<QByteArray> lines(const QByteArray& sdp) {
  QList<QByteArray> out;
  for (QByteArray l : sdp.split('\n')) {
    // Takes both CRLF and bare LF line ends; empty lines vanish.
    if (l.endsWith('\r'))
      l.chop(1);
    if (!l.isEmpty())
      out.append(l);
  }
  return out;
}

QByteArray join(const QList<QByteArray>& ls) {
  QByteArray out;
  for (const QByteArray& l : ls)
    out += l + "\r\n";
  return out;
}

// The payload type an "a=rtpmap:", "a=fmtp:" or "a=rtcp-fb:" line is about, or -1.
int linePayload(const QByteArray& l) {
  for (const char* p : {"a=rtpmap:", "a=fmtp:", "a=rtcp-fb:"})
    if (l.startsWith(p)) {
      const QByteArray rest = l.mid(qstrlen(p));
      bool ok = false;
      const int pt = rest.left(rest.indexOf(' ')).toInt(&ok);
      // A wildcard such as "a=rtcp-fb:* nack" names no number and gives -1, so callers treat it as
      // a line about no single format.
      return ok ? pt : -1;
    }
  return -1;
}

quint32 lineSsrc(const QByteArray& l) {
  const QByteArray rest = l.mid(7); // "a=ssrc:"
  return rest.left(rest.indexOf(' ')).toUInt();
}

// Splits into the session part and one list of lines per media section.
QList<QList<QByteArray>> sections(const QByteArray& sdp) {
  // Starts with one empty list, the session part, so last() is valid before the first media line.
  QList<QList<QByteArray>> out{{}};
  for (const QByteArray& l : lines(sdp)) {
    if (l.startsWith("m="))
      out.append(QList<QByteArray>());
    out.last().append(l);
  }
  return out;
}

} // namespace

QList<Media> parse(const QByteArray& sdp) {
  QList<Media> out;
  const auto secs = sections(sdp);
  for (qsizetype i = 1; i < secs.size(); ++i) {
    Media m;
    // "m=video 9 UDP/TLS/RTP/SAVPF 96 97" splits into kind, port, protocol and, from index 3, the
    // formats. A data section's format is no number and is skipped.
    const QList<QByteArray> mline = secs[i].first().mid(2).split(' ');
    m.kind = mline.value(0);
    m.port = mline.value(1).toInt();
    for (qsizetype k = 3; k < mline.size(); ++k) {
      bool ok = false;
      const int pt = mline[k].toInt(&ok);
      if (ok)
        m.payloads.append(pt);
    }
    for (const QByteArray& l : secs[i]) {
      if (l.startsWith("a=mid:"))
        m.mid = l.mid(6);
      else if (l == "a=sendrecv" || l == "a=sendonly" || l == "a=recvonly" || l == "a=inactive")
        m.direction = l.mid(2);
      else if (l.startsWith("a=msid:")) {
        const QList<QByteArray> parts = l.mid(7).split(' ');
        m.msidStream = parts.value(0);
        m.msidTrack = parts.value(1);
      } else if (l.startsWith("a=rtpmap:")) {
        const int pt = linePayload(l);
        m.rtpmap.insert(pt, l.mid(l.indexOf(' ') + 1));
      } else if (l.startsWith("a=fmtp:")) {
        m.fmtp.insert(linePayload(l), l.mid(l.indexOf(' ') + 1));
      } else if (l.startsWith("a=ssrc:")) {
        const quint32 s = lineSsrc(l);
        // A stream has several a=ssrc lines but is listed once, in order of appearance.
        if (!m.ssrcs.contains(s))
          m.ssrcs.append(s);
      } else if (l == "a=bundle-only") {
        m.bundleOnly = true;
      } else if (l.startsWith("a=extmap:")) {
        const QList<QByteArray> parts = l.mid(9).split(' ');
        // Maps URI to id; a direction after the id is cut off, so "3/recvonly" gives 3.
        m.extmap.insert(parts.value(1), parts.value(0).split('/').value(0).toInt());
      } else if (l.startsWith("a=ice-ufrag:")) {
        m.ufrag = l.mid(12);
      }
    }
    // Without a direction line SDP means sendrecv.
    if (m.direction.isEmpty())
      m.direction = "sendrecv";
    out.append(m);
  }
  return out;
}

int payloadFor(const Media& m, QByteArrayView codec) {
  // Follows the order of the media line, so the sender's preferred variant of a codec wins.
  for (int pt : m.payloads) {
    const QByteArray name = m.rtpmap.value(pt);
    const qsizetype slash = name.indexOf('/');
    if (QByteArrayView(name).first(slash < 0 ? name.size() : slash).compare(codec, Qt::CaseInsensitive) == 0)
      return pt;
  }
  return -1;
}

QByteArray trimPublisherOffer(const QByteArray& sdp) {
  auto secs = sections(sdp);
  const QList<Media> media = parse(sdp);
  for (qsizetype i = 1; i < secs.size(); ++i) {
    const Media& m = media[i - 1];
    // Gives -1 for data sections and for sections without the wanted codec, which then stay as
    // offered.
    const int keep = m.kind == "audio" ? payloadFor(m, "opus") : m.kind == "video" ? payloadFor(m, "VP8") : -1;
    if (keep < 0)
      continue;
    // The retransmission stream of an SSRC group goes with the RTX format.
    QSet<quint32> dropSsrcs;
    for (const QByteArray& l : secs[i])
      if (l.startsWith("a=ssrc-group:FID ")) {
        // In "FID 111 222" the first is the media stream and 222 its retransmission, so only 222
        // is dropped.
        const QList<QByteArray> ids = l.mid(17).split(' ');
        for (qsizetype k = 1; k < ids.size(); ++k)
          dropSsrcs.insert(ids[k].toUInt());
      }
    QList<QByteArray> out;
    for (const QByteArray& l : secs[i]) {
      if (l.startsWith("m=")) {
        QList<QByteArray> parts = l.split(' ');
        // Kind, port and protocol stay, with a single format after them.
        out.append(parts.mid(0, 3).join(' ') + ' ' + QByteArray::number(keep));
        continue;
      }
      const int pt = linePayload(l);
      // Lines about no single format give -1 and pass this test.
      if (pt >= 0 && pt != keep)
        continue;
      // Without these lines the section offers no simulcast layers, and no group names a dropped
      // stream.
      if (l.startsWith("a=rid:") || l.startsWith("a=simulcast:") || l.startsWith("a=ssrc-group:"))
        continue;
      if (l.startsWith("a=ssrc:") && dropSsrcs.contains(lineSsrc(l)))
        continue;
      out.append(l);
    }
    secs[i] = out;
  }
  QList<QByteArray> all;
  for (const auto& s : secs)
    all += s;
  return join(all);
}

QHash<QByteArray, QList<QByteArray>> simulcastSends(const QByteArray& offer) {
  QHash<QByteArray, QList<QByteArray>> out;
  const auto secs = sections(offer);
  for (qsizetype i = 1; i < secs.size(); ++i) {
    QByteArray mid;
    QList<QByteArray> rids;
    for (const QByteArray& l : secs[i]) {
      if (l.startsWith("a=mid:"))
        mid = l.mid(6);
      if (!l.startsWith("a=simulcast:"))
        continue;
      // The value is pairs of a direction and a list. From "send q;~h,x;f" come q, h and f: of
      // alternatives split by commas the first is taken, and the "~" that marks a paused layer is
      // removed.
      const QList<QByteArray> parts = l.mid(12).split(' ');
      for (qsizetype k = 0; k + 1 < parts.size(); k += 2)
        if (parts[k] == "send")
          for (const QByteArray& alt : parts[k + 1].split(';')) {
            QByteArray rid = alt.split(',').value(0);
            if (rid.startsWith('~'))
              rid = rid.mid(1);
            if (!rid.isEmpty())
              rids.append(rid);
          }
    }
    // A section without a mid cannot be matched to the answer and is left out.
    if (!mid.isEmpty() && !rids.isEmpty())
      out.insert(mid, rids);
  }
  return out;
}

QByteArray acceptSimulcast(const QByteArray& answer, const QByteArray& offer) {
  const auto sends = simulcastSends(offer);
  // Without simulcast in the offer the answer is returned byte for byte.
  if (sends.isEmpty())
    return answer;
  auto secs = sections(answer);
  for (qsizetype i = 1; i < secs.size(); ++i) {
    QByteArray mid;
    for (const QByteArray& l : secs[i])
      if (l.startsWith("a=mid:"))
        mid = l.mid(6);
    const QList<QByteArray> rids = sends.value(mid);
    if (rids.isEmpty())
      continue;
    // Old lines go first, so the section ends with one set only. For q, h and f it gets three
    // "a=rid:... recv" lines and "a=simulcast:recv q;h;f".
    secs[i].removeIf([](const QByteArray& l) { return l.startsWith("a=rid:") || l.startsWith("a=simulcast:"); });
    for (const QByteArray& rid : rids)
      secs[i].append("a=rid:" + rid + " recv");
    secs[i].append("a=simulcast:recv " + rids.join(';'));
  }
  QList<QByteArray> all;
  for (const auto& s : secs)
    all += s;
  // Layers are told apart by the stream id in each packet's header, so the answer must accept that
  // extension too.
  return addExtension(join(all), offer, "urn:ietf:params:rtp-hdrext:sdes:rtp-stream-id");
}

QByteArray addExtension(const QByteArray& answer, const QByteArray& offer, const QByteArray& uri) {
  // An answer has to use the id the offer gave the extension, and that may differ per section.
  QHash<QByteArray, int> ids;
  for (const Media& m : parse(offer))
    if (m.extmap.contains(uri))
      ids.insert(m.mid, m.extmap.value(uri));
  auto secs = sections(answer);
  for (qsizetype i = 1; i < secs.size(); ++i) {
    QByteArray mid;
    bool has = false;
    for (const QByteArray& l : secs[i]) {
      if (l.startsWith("a=mid:"))
        mid = l.mid(6);
      has = has || (l.startsWith("a=extmap:") && l.endsWith(' ' + uri));
    }
    // Added only where the offer has it under the same mid and the answer does not yet.
    if (!has && ids.contains(mid))
      secs[i].append("a=extmap:" + QByteArray::number(ids.value(mid)) + ' ' + uri);
  }
  QList<QByteArray> all;
  for (const auto& s : secs)
    all += s;
  return join(all);
}

namespace {
// The RTX payload type of `m` that carries `pt`, or -1.
int rtxFor(const Media& m, int pt) {
  // The format line is compared whole: for payload type 96 it must read exactly "apt=96".
  for (auto it = m.fmtp.begin(); it != m.fmtp.end(); ++it)
    if (m.rtpmap.value(it.key()).startsWith("rtx/") && it.value() == "apt=" + QByteArray::number(pt))
      return it.key();
  return -1;
}
} // namespace

Resends resendsOf(const QByteArray& offer) {
  Resends out;
  const auto secs = sections(offer);
  const QList<Media> media = parse(offer);
  for (qsizetype i = 0; i < media.size(); ++i) {
    const Media& m = media[i];
    if (m.kind != "video")
      continue;
    for (int pt : m.payloads) {
      // With 96 as VP8 and 97 as "rtx/90000" with "apt=96", `video` gets 96 and `rtx` maps 97 to
      // 96. A format without RTX still counts as video, so its gaps can be asked for by plain
      // NACK; 97 itself does not.
      const int rtx = rtxFor(m, pt);
      if (rtx >= 0) {
        out.video.insert(pt);
        out.rtx.insert(rtx, pt);
      } else if (!m.rtpmap.value(pt).startsWith("rtx/")) {
        out.video.insert(pt);
      }
    }
    // One set of ids serves the whole connection: a later video section overrides an earlier one,
    // and a missing extension leaves the value as it was.
    out.midExtension = m.extmap.value(kMid, out.midExtension);
    out.ridExtension = m.extmap.value(kRid, out.ridExtension);
    out.repairedRidExtension = m.extmap.value(kRepairedRid, out.repairedRidExtension);
    for (const QByteArray& l : secs[i + 1])
      if (l.startsWith("a=ssrc-group:FID ")) {
        const QList<QByteArray> ids = l.mid(17).split(' ');
        // Keyed by the RTX stream: "FID 111 222" maps 222 to 111. Groups of another size are
        // ignored.
        if (ids.size() == 2)
          out.rtxSsrcs.insert(ids[1].toUInt(), ids[0].toUInt());
      }
  }
  return out;
}

QByteArray acceptRetransmission(const QByteArray& answer, const QByteArray& offer) {
  QHash<QByteArray, Media> offered;
  QHash<QByteArray, QList<QByteArray>> offeredLines;
  const auto offerSecs = sections(offer);
  const QList<Media> offerMedia = parse(offer);
  // Indexed by mid rather than by position, so each answered section finds its own offered one.
  for (qsizetype i = 0; i < offerMedia.size(); ++i) {
    offered.insert(offerMedia[i].mid, offerMedia[i]);
    offeredLines.insert(offerMedia[i].mid, offerSecs[i + 1]);
  }
  auto secs = sections(answer);
  const QList<Media> answered = parse(answer);
  for (qsizetype i = 1; i < secs.size(); ++i) {
    const Media& a = answered[i - 1];
    const Media o = offered.value(a.mid);
    // A mid the offer lacks gives an empty Media, whose kind fails this test.
    if (a.kind != "video" || o.kind != "video" || !isActive(a))
      continue;
    QList<QByteArray> extra;
    QList<int> added;
    for (int pt : a.payloads) {
      // Generic NACK, which webrtcbin leaves out of its answers: without it a publisher need
      // not resend (libwebrtc keeps nothing to resend).
      const QByteArray nack = "a=rtcp-fb:" + QByteArray::number(pt) + " nack";
      // Added only if the very same line was offered, since an answer may not claim feedback the
      // offer left out.
      if (offeredLines.value(a.mid).contains(nack) && !secs[i].contains(nack))
        extra << nack;
      const int rtx = rtxFor(o, pt);
      // Skips formats without RTX and RTX types already answered or just added, so no payload type
      // is listed twice.
      if (rtx < 0 || a.payloads.contains(rtx) || added.contains(rtx))
        continue;
      added.append(rtx);
      extra << "a=rtpmap:" + QByteArray::number(rtx) + ' ' + o.rtpmap.value(rtx)
            << "a=fmtp:" + QByteArray::number(rtx) + ' ' + o.fmtp.value(rtx);
    }
    if (extra.isEmpty())
      continue;
    // A payload type counts only if the media line lists it: "... 96" becomes "... 96 97". The
    // reference is used before the inserts below, which may move the list's storage.
    QByteArray& mline = secs[i][0];
    for (int rtx : added)
      mline += ' ' + QByteArray::number(rtx);
    // After the formats' own lines, where a peer that reads them in order expects them.
    qsizetype at = 1;
    for (qsizetype k = 1; k < secs[i].size(); ++k)
      if (linePayload(secs[i][k]) >= 0)
        at = k + 1;
    // Counting up from `at` keeps each rtpmap line ahead of its fmtp line.
    for (qsizetype k = 0; k < extra.size(); ++k)
      secs[i].insert(at + k, extra[k]);
    // A simulcast layer's RTX stream is known by the layer it names.
    if (const int id = o.extmap.value(kRepairedRid); id > 0 && !added.isEmpty() && !a.extmap.contains(kRepairedRid))
      secs[i].append("a=extmap:" + QByteArray::number(id) + ' ' + kRepairedRid);
  }
  QList<QByteArray> all;
  for (const auto& s : secs)
    all += s;
  return join(all);
}

QByteArray labelOffer(const QByteArray& sdp, const QList<Label>& labels) {
  auto secs = sections(sdp);
  for (qsizetype i = 1; i < secs.size(); ++i) {
    QByteArray mid;
    for (const QByteArray& l : secs[i])
      if (l.startsWith("a=mid:"))
        mid = l.mid(6);
    const Label* label = nullptr;
    // If several labels name the same mid, the last one wins.
    for (const Label& c : labels)
      if (c.mid == mid)
        label = &c;
    if (!label)
      continue;
    QList<QByteArray> out;
    // The section's own stream names and SSRCs go first, so the label's are the only ones left.
    for (const QByteArray& l : secs[i])
      if (!l.startsWith("a=msid:") && !l.startsWith("a=ssrc:") && !l.startsWith("a=ssrc-group:"))
        out.append(l);
    out.append("a=msid:" + label->stream + ' ' + label->track);
    // An SSRC of 0 means none is known; the section then names its stream by the msid line alone.
    if (label->ssrc) {
      const QByteArray s = "a=ssrc:" + QByteArray::number(label->ssrc);
      // The cname is the stream's name up to the bar: "alice|cam" gives "alice", so streams
      // sharing that part share a cname.
      out.append(s + " cname:" + label->stream.left(label->stream.indexOf('|')));
      out.append(s + " msid:" + label->stream + ' ' + label->track);
    }
    secs[i] = out;
  }
  QList<QByteArray> all;
  for (const auto& s : secs)
    all += s;
  return join(all);
}

} // namespace sim::media::sdp
