/*
 * Maps an error text to a fixed phrase through an ordered table of fragments. The out-of-memory
 * flag is consulted first, then the table, and the stage only when neither decides, so some reason
 * always comes back, even for an empty text. The table holds views of string literals, and the
 * caller gets its own string.
 */
#include "pdf/RendererFailure.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace pictavel::platform {

namespace {

// The fragment must be in lower case because the search folds only the renderer's text; a capital
// letter here would never match.
struct KnownFailure {
  std::string_view fragment;  // lower case, found anywhere in the renderer's text
  std::string_view reason;
};

constexpr std::string_view kNestedTooDeeply = "the page's content is nested too deeply";
constexpr std::string_view kLoops = "the document refers to itself in a loop";
constexpr std::string_view kOutOfMemory = "out of memory while drawing the page";
constexpr std::string_view kPageTree = "the document's list of pages is damaged";

// First match wins: "too much recursion" is depth, any other "recursive ..."
// an object that contains itself.
constexpr std::array kKnownFailures{
    KnownFailure{"stack overflow", kNestedTooDeeply},
    KnownFailure{"too much recursion", kNestedTooDeeply},
    KnownFailure{"too deep", kNestedTooDeeply},
    KnownFailure{"nested", kNestedTooDeeply},
    KnownFailure{"cycle", kLoops},
    KnownFailure{"too many indirections", kLoops},
    KnownFailure{"recursi", kLoops},
    KnownFailure{"out of memory", kOutOfMemory},
    KnownFailure{"malloc", kOutOfMemory},
    KnownFailure{"calloc", kOutOfMemory},
    KnownFailure{"realloc", kOutOfMemory},
    KnownFailure{"page tree", kPageTree},
    KnownFailure{"cannot find page", kPageTree},
    KnownFailure{"non-page object", kPageTree},
    KnownFailure{"font", "a font of the page cannot be read"},
    KnownFailure{"jpx", "an image of the page cannot be read"},
    KnownFailure{"jbig2", "an image of the page cannot be read"},
    KnownFailure{"image", "an image of the page cannot be read"},
    KnownFailure{"colorspace", "a colour space of the page cannot be read"},
    KnownFailure{"shading", "a shading of the page cannot be read"},
};

// The cast matters: tolower is undefined for negative values other than EOF, which a plain char
// above 127 can give.
bool ContainsIgnoringCase(std::string_view text, std::string_view lowerFragment) {
  const auto found = std::search(text.begin(), text.end(), lowerFragment.begin(), lowerFragment.end(),
                                 [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  return found != text.end();
}

}  // namespace

std::string PlainPageFailure(std::string_view rendererText, bool outOfMemory, RendererStage stage) {
  if (outOfMemory) return std::string(kOutOfMemory);
  // Table order decides between several matches: "jpx: malloc failed" reports lack of memory,
  // because "malloc" stands before "jpx".
  for (const KnownFailure& known : kKnownFailures) {
    if (ContainsIgnoringCase(rendererText, known.fragment)) return std::string(known.reason);
  }
  // Only here does the stage count, for a text that is empty or holds no known fragment.
  return stage == RendererStage::LoadingPage ? "the page is damaged and cannot be read"
                                             : "the page's content is damaged";
}

}  // namespace pictavel::platform
