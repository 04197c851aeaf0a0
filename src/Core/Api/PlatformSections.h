#pragma once

// The sections of the application that the remote platform configuration allows
// (PlatformConfig.Sections). The workspace plan reads the first four in its gates.
struct PlatformConfigSections {
  bool contacts = true;
  bool visitors = true;
  bool callCenter = true;
  bool webAnalytics = true;
  bool storageSettings = true;

  friend bool operator==(const PlatformConfigSections&, const PlatformConfigSections&) = default;
};
