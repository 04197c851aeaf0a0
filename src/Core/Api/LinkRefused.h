#pragma once

#include <QString>

#include <stdexcept>

// A link the client will not follow: plain http, another scheme, or a path outside the API.
// Thrown before any request is made, so the user is told it was refused, not that it is gone.
struct LinkRefused : std::runtime_error {
  explicit LinkRefused(const QString& why) : std::runtime_error(why.toStdString()) {}
};
