/*
 * Mixes two decaying sine tones and wraps them as a 16-bit mono WAV, built on the first call of
 * wav() and then reused.
 */
#include "Services/Chime.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kLength = 24255;
constexpr int kToneLength = 14112;

QByteArray build() {
  std::vector<double> samples(kLength, 0.0);
  const struct {
    double omega;
    int start;
  } tones[] = {{5529.203070318036, 0}, {7382.742735936014, 7938}};
  for (const auto& tone : tones) {
    for (int n = 0; n < kToneLength; ++n) {
      const double t = double(n) / kRate;
      // Adding lets the second tone, which starts at 0.18 s, overlap the tail of the first. It
      // ends at sample 22050, inside the 24255 of the buffer. The 0.02 s ramp avoids a click at
      // the start.
      samples[tone.start + n] += std::min(t / 0.02, 1.0) * (std::sin(tone.omega * t) * 0.15) * std::exp(-9.0 * t);
    }
  }
  QByteArray out;
  out.reserve(44 + kLength * 2);
  auto u32 = [&](quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
  };
  auto u16 = [&](quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
  };
  const quint32 dataLength = kLength * 2;
  out.append("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 36 + 48510 = 48546.
  u32(36 + dataLength);
  out.append("WAVE", 4);
  out.append("fmt ", 4);
  u32(16);
  u16(1);
  u16(1);
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  out.append("data", 4);
  u32(dataLength);
  for (double s : samples) {
    const double scaled = std::clamp(s * 32767.0, -32768.0, 32767.0);
    u16(quint16(qint16(std::trunc(scaled))));
  }
  return out;
}

} // namespace

namespace Chime {
const QByteArray& wav() {
  static const QByteArray bytes = build();
  return bytes;
}
} // namespace Chime
