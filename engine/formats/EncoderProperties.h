// Reading the encoder properties the same way in every codec.
#pragma once

#include <cmath>
#include <optional>

#include "formats/ImageEncoder.h"

namespace pictavel::platform {

struct Resolution {
  float x = 0.0f;
  float y = 0.0f;
};

// The resolution to record in dots per inch. A direction left out (or not a
// positive number) takes the other's value; nullopt when neither is usable.
inline std::optional<Resolution> GivenResolution(const ImageProperties& properties) {
  auto usable = [](const std::optional<float>& dpi) -> std::optional<float> {
    if (dpi && std::isfinite(*dpi) && *dpi > 0.0f) return dpi;
    return std::nullopt;
  };
  const std::optional<float> x = usable(properties.dpiWidth);
  const std::optional<float> y = usable(properties.dpiHeight);
  if (!x && !y) return std::nullopt;
  return Resolution{x.value_or(y.value_or(0.0f)), y.value_or(x.value_or(0.0f))};
}

}  // namespace pictavel::platform
