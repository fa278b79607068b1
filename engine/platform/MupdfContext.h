// MuPDF contexts: one process-wide base context with real locks, and one
// clone of it per thread, made on first use and dropped when the thread ends.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

namespace pictavel::platform {

// The calling thread's context. Never null: failing to make one is fatal
// for the process, as nothing in the layer could work without it.
fz_context* ThreadContext();

}  // namespace pictavel::platform
