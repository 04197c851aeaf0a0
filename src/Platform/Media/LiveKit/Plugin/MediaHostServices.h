#pragma once

class MediaHost;

// The program's services as the plugin's code calls them (Log, TrustedCa), answered by the
// program that loaded the plugin. Before start() the log goes nowhere and the TLS configuration
// is the system's.
namespace MediaHostServices {
void setHost(MediaHost* host);
} // namespace MediaHostServices
