/*
 * Forwards the plugin's log and TLS calls to one atomic host pointer; each call loads it once, so
 * a concurrent setHost() cannot make it null between check and use, but the host must outlive such
 * calls.
 */
#include "Plugin/MediaHostServices.h"

#include "Core/Config/TrustedCa.h"
#include "Platform/Media/MediaStack.h"
#include "Services/Log.h"

#include <atomic>

namespace {
std::atomic<MediaHost*> g_host{nullptr};
} // namespace

void MediaHostServices::setHost(MediaHost* host) { g_host.store(host); }

void Log::write(const QString& message) {
  if (MediaHost* host = g_host.load())
    host->log(message);
}

void Log::failure(const QString& area, const QString& description) {
  write(QStringLiteral("[error] ") + area + QStringLiteral(": ") + description);
}

QSslConfiguration TrustedCa::configuration() {
  if (MediaHost* host = g_host.load())
    return host->tlsConfiguration();
  return QSslConfiguration::defaultConfiguration();
}
