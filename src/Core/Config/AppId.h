#pragma once

// The application's id on the desktop: the name of its desktop entry (without ".desktop"),
// its Wayland app id, its AppStream component and its launcher badge.
namespace AppId {
inline constexpr const char* kId = "app.vantik.Vantik";
inline constexpr const char* kDesktopFile = "app.vantik.Vantik.desktop";
} // namespace AppId
