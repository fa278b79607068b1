#include "JsonReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace pictavel::cli {
namespace {

// The length of the valid UTF-8 sequence at `i`, or 0.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  std::uint32_t codePoint = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are invalid.
  if ((length == 3 && codePoint < 0x800) || (length == 4 && (codePoint < 0x10000 || codePoint > 0x10FFFF)) ||
      (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return 0;
  }
  return length;
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string json = "\"";
  char escape[8];
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c == '\n') {
      json += "\\n";
    } else if (c == '\t') {
      json += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      json += escape;
    } else if (c >= 0x80) {
      if (const std::size_t length = Utf8SequenceLength(text, i); length > 0) {
        json.append(text, i, length);
        i += length;
        continue;
      }
      std::snprintf(escape, sizeof escape, "\\udc%02x", c);
      json += escape;
    } else {
      json += static_cast<char>(c);
    }
    ++i;
  }
  return json + "\"";
}

std::string ReportLine(const DocumentReport& report) {
  std::string line = "{\"path\":" + JsonString(report.path) + ",\"status\":" + JsonString(report.status);
  line += ",\"pages_written\":" + (report.pagesWritten ? std::to_string(*report.pagesWritten) : std::string("null"));
  line += ",\"failed_pages\":[";
  for (std::size_t i = 0; i < report.failedPages.size(); ++i) {
    if (i > 0) line += ',';
    line += std::to_string(report.failedPages[i]);
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", std::isfinite(report.seconds) ? report.seconds : 0.0);
  line += "],\"reason\":" + JsonString(report.reason) + ",\"seconds\":" + seconds + "}\n";
  return line;
}

std::unique_ptr<JsonReport> JsonReport::Open(const std::filesystem::path& file, std::string& error) {
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "cannot open report file " + file.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<JsonReport>(new JsonReport(fd));
}

JsonReport::~JsonReport() { close(fd_); }

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

bool JsonReport::Write(const DocumentReport& report) {
  const std::string line = ReportLine(report);
  std::lock_guard lock(mutex_);
  return WriteAll(fd_, line);
}

}  // namespace pictavel::cli
