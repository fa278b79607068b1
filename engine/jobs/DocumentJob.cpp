#include "pictavel/DocumentJob.h"

#include <utility>

#include "convert/ConvertOpenDocument.h"
#include "pictavel/OutputNames.h"
#include "pictavel/OutputRun.h"

namespace pictavel {

PasswordChoice TryPasswords(std::vector<std::string> passwords) {
  return [passwords = std::move(passwords)](platform::PdfDocument& document,
                                            std::string& refusal) -> std::optional<std::string> {
    bool given = false;
    for (const std::string& password : passwords) {
      if (document.UnlockWithPassword(password)) return password;
      given = given || !password.empty();
    }
    refusal = LockedReason(document, given);
    return std::nullopt;
  };
}

std::string ConversionFailureText(const ConversionReport& report, std::size_t pagesNamed) {
  if (!report.documentFailure.empty()) return report.documentFailure;
  if (report.failedPages.empty()) return "some pages could not be written";
  std::string text;
  for (std::size_t i = 0; i < report.failedPages.size() && i < pagesNamed; ++i) {
    if (i > 0) text += "; ";
    text += "page " + std::to_string(report.failedPages[i].pageNumber) + ": " + report.failedPages[i].reason;
  }
  if (report.failedPages.size() > pagesNamed) {
    text += "; and " + std::to_string(report.failedPages.size() - pagesNamed) + " more pages";
  }
  return text;
}

DocumentJob::DocumentJob(ImageConversion request, std::filesystem::path source)
    : request_(std::move(request)), source_(std::move(source)) {}

DocumentJob::~DocumentJob() {
  if (held_) request_.outputRun->Release(folder_);
}

bool DocumentJob::Open() {
  document_ = platform::PdfDocument::CreateWithPath(source_, &reason_);
  if (!document_ && reason_.empty()) reason_ = "cannot open";
  return document_ != nullptr;
}

bool DocumentJob::Unlock(const PasswordChoice& password) {
  if (!document_) return false;
  // A document that is not encrypted is never asked for a password.
  if (document_->IsEncrypted()) {
    password_ = password ? password(*document_, reason_) : std::nullopt;
    if (!password_) {
      if (reason_.empty()) reason_ = LockedReason(*document_, false);
      document_.reset();
      return false;
    }
  }
  if (document_->NumberOfPages() < 1) {
    reason_ = "the document has no pages";
    document_.reset();
    return false;
  }
  return true;
}

PagePlan DocumentJob::PlannedPages() const {
  return PlanPages(request_.options.pages, document_ ? document_->NumberOfPages() : 0);
}

void DocumentJob::PlaceImagesIn(const std::filesystem::path& folder, bool ownFolder) {
  folder_ = folder;
  if (!ownFolder) return;
  // Only a folder made here for this document is ever removed again.
  // Named as its images are.
  auto made = request_.outputBaseName ? GetUniqueFolderPath(folder, *request_.outputBaseName, true)
                                      : GetUniqueFolderPathForFile(folder, source_, true);
  if (made) {
    folder_ = std::move(*made);
    ownFolder_ = true;
    // Held from here, so that a failed document removes only what it wrote
    // there, even when the folder was moved or replaced meanwhile.
    std::string holdFailure;
    held_ = request_.outputRun && request_.outputRun->Hold(folder_, holdFailure, true);
  }
}

bool DocumentJob::RemoveOwnFolder() {
  // A folder that could not be held is left alone: what its path names now
  // may no longer be the folder made for this document.
  if (!ownFolder_ || !held_) return false;
  request_.outputRun->RemoveOwnFolder(folder_);
  return true;
}

DocumentResult DocumentJob::Convert() {
  DocumentResult result;
  result.folder = folder_;
  request_.sourcePath = source_;
  request_.destinationFolder = folder_;
  request_.options.password = std::move(password_);
  result.report = ConvertOpenDocument(request_, std::move(document_));
  const ConversionReport& report = result.report;
  if (report.cancelled && report.failedPages.empty() && report.documentFailure.empty()) {
    // A cancel keeps what was written: it is not a failed document.
    result.status = DocumentStatus::Cancelled;
  } else if (report.converted) {
    result.status = DocumentStatus::Converted;
  } else {
    result.status = DocumentStatus::Failed;
    result.reason = ConversionFailureText(report);
    result.ownFolderRemoved = RemoveOwnFolder();
  }
  reason_ = result.reason;
  return result;
}

}  // namespace pictavel
