// A file body of several sections stored one after another whose rows
// arrive side by side: the channel planes of a Photoshop file, the strips
// of a wide PICT. The first section goes straight to the output; the others
// wait in scratch space and follow it when the writer appends them.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "formats/io/ByteSink.h"
#include "formats/io/RowSink.h"
#include "formats/io/StreamedBytes.h"

namespace pictavel::platform {

class SectionedBytes {
 public:
  // Check Ready(): scratch space may be unavailable.
  SectionedBytes(ByteOutput& output, int sections) : output_(output) {
    pieces_.push_back(std::make_unique<StreamedBytes>(output));
    for (int i = 1; i < sections; ++i) {
      scratch_.push_back(output.CreateScratch());
      if (!scratch_.back()) return;
      pieces_.push_back(std::make_unique<StreamedBytes>(*scratch_.back()));
    }
    ready_ = true;
  }

  bool Ready() const { return ready_; }
  // Section 0's bytes are at file offsets, the others' at offsets within
  // their section.
  StreamedBytes& Section(int section) { return *pieces_[static_cast<std::size_t>(section)]; }
  ByteSink& Sink(int section) { return Section(section).Sink(); }

  // Appends waiting section `section` (1 or later) after everything
  // written so far; section 0's sink goes on after it.
  bool AppendSection(int section) {
    const std::size_t i = static_cast<std::size_t>(section);
    if (!pieces_[0]->Flush() || !pieces_[i]->Flush()) return false;
    const bool appended = AppendAllOf(*scratch_[i - 1], output_);
    pieces_[i].reset();  // its space is not needed any more
    scratch_[i - 1].reset();
    return appended;
  }

 private:
  ByteOutput& output_;
  std::vector<std::unique_ptr<ByteOutput>> scratch_;     // sections 1 and on
  std::vector<std::unique_ptr<StreamedBytes>> pieces_;  // write into output_ and scratch_
  bool ready_ = false;
};

}  // namespace pictavel::platform
