// The renderer's own error texts are written for its developers ("exception
// stack overflow!"); a page that fails tells the user why in plain words.
#pragma once

#include <string>
#include <string_view>

namespace pictavel::platform {

enum class RendererStage { LoadingPage, DrawingPage };

// The reason a page failed, from the renderer's error text; `outOfMemory`
// when the renderer reported its error as a failed allocation.
std::string PlainPageFailure(std::string_view rendererText, bool outOfMemory, RendererStage stage);

}  // namespace pictavel::platform
