#pragma once
// The block command's view in tests: records what each run shows, in order.
// Runs on several threads at once may share one.

#include <mutex>
#include <string>
#include <vector>

#include "durable/file_attributes.h"
#include "engine/block_command.h"

class RecordingView final : public BlockCommandView {
 public:
  RecordingView() = default;
  // Each message notes " (read-only)" when this file was read-only while it was up.
  explicit RecordingView(std::string watchedFile) : watchedFile_(std::move(watchedFile)) {}
  // The events go into a list that other doubles record into too, to show the order of both.
  explicit RecordingView(std::vector<std::string>& sharedEvents) : into_(&sharedEvents) {}

  void ShowBlockStatus(bool blocked) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    into_->push_back(blocked ? "BLOCKED" : "UNBLOCKED");
  }

  void ShowMessage(const char* text, MessageIcon icon) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    const bool error = icon == MessageIcon::Error;
    message = text;
    std::string first = text;
    if (error) {
      failure = text;
      ++failures;
      if (const size_t split = first.find("\n\n"); split != std::string::npos) {
        reasons.push_back(first.substr(split + 2));
        first.erase(split);
      }
    }
    const bool readOnly = !watchedFile_.empty() && IsFileReadOnly(watchedFile_.c_str());
    const char* const kind = error ? "error: " : icon == MessageIcon::Warning ? "warning: " : "information: ";
    into_->push_back(kind + first + (readOnly ? " (read-only)" : ""));
  }

  // "BLOCKED", "UNBLOCKED", "information: TEXT", "warning: TEXT" or "error:
  // TEXT" (an error's first paragraph), in the order shown.
  std::vector<std::string> events;
  std::vector<std::string> reasons;  // each failure's reason: its second paragraph
  std::string message;               // the last message, whole
  std::string failure;               // the last failure, whole
  int failures = 0;

 private:
  std::mutex mutex_;
  std::string watchedFile_;
  std::vector<std::string>* into_ = &events;
};
