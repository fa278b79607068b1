// One document's way through the engine, the same for the window, the
// command line and the watch: open it and unlock it, plan its pages, place
// its images (in a folder of its own where asked), convert it, and when it
// fails take its own folder away again and say why in one reason.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pictavel/ImageConversion.h"
#include "pictavel/PdfDocument.h"

namespace pictavel {

// Finds the password of an encrypted document: unlocks `document` with it
// and answers it, or answers nullopt, saying why in `refusal` when the
// caller knows better than the job (which says "wrong password", "a
// password is needed" or that the file is damaged).
using PasswordChoice =
    std::function<std::optional<std::string>(platform::PdfDocument& document, std::string& refusal)>;

// Tries each password in turn.
PasswordChoice TryPasswords(std::vector<std::string> passwords);

// Why a run did not write every page, in the words every front end uses:
// the document's failure, else its first failed pages (at most `pagesNamed`,
// the rest counted), else that some pages could not be written.
std::string ConversionFailureText(const ConversionReport& report, std::size_t pagesNamed = 1);

enum class DocumentStatus {
  Converted,  // every planned page was written
  Cancelled,  // stopped on request; what was written stays
  Failed,     // see the reason; a folder of its own is gone again
};

struct DocumentResult {
  DocumentStatus status = DocumentStatus::Failed;
  std::string reason;  // why it failed
  ConversionReport report;
  std::filesystem::path folder;  // where its images went
  bool ownFolderRemoved = false;  // with the images written into it
};

class DocumentJob {
 public:
  // `request` carries the settings of the whole batch (options, progress,
  // protected files, output run); the job fills in the rest.
  DocumentJob(ImageConversion request, std::filesystem::path source);
  // Lets go of the folder of its own, which stays.
  ~DocumentJob();
  DocumentJob(const DocumentJob&) = delete;
  DocumentJob& operator=(const DocumentJob&) = delete;

  // Opens the document; false with Reason().
  bool Open();
  // Once open: the caller may refuse the document for a reason of its own.
  const platform::PdfDocument& Document() const { return *document_; }
  // Unlocks the open document when it is encrypted. A document without
  // pages cannot be converted either: nothing would be written, and the
  // caller would count that a success. False with Reason().
  bool Unlock(const PasswordChoice& password);
  PagePlan PlannedPages() const;

  // The images go into `folder`, or with `ownFolder` into a new folder named
  // after the document below it; when that cannot be made, into `folder`
  // itself. A folder of its own is held by the request's output run while
  // the job lasts.
  void PlaceImagesIn(const std::filesystem::path& folder, bool ownFolder);
  const std::filesystem::path& Folder() const { return folder_; }

  // Once open and placed; once only.
  DocumentResult Convert();

  const std::string& Reason() const { return reason_; }

 private:
  bool RemoveOwnFolder();

  ImageConversion request_;
  std::filesystem::path source_;
  std::unique_ptr<platform::PdfDocument> document_;
  std::optional<std::string> password_;
  std::filesystem::path folder_;
  bool ownFolder_ = false;
  bool held_ = false;
  std::string reason_;
};

}  // namespace pictavel
