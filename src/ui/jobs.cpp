#include "ui/jobs.h"

#include <algorithm>

namespace vorn {

Jobs::Jobs(const Context& ctx) : ctx_(ctx.withCancel()) {}

Jobs::~Jobs() { stopAll(); }

Context Jobs::start(std::function<void(const Context&)> job) {
  reapFinished();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  Context own = ctx_.withCancel();
  std::thread thread([own, job = std::move(job), finished] {
    job(own);
    *finished = true;
  });
  jobs_.push_back(Job{std::move(thread), std::move(finished)});
  return own;
}

bool Jobs::running() const {
  return std::ranges::any_of(jobs_, [](const Job& job) { return !*job.finished; });
}

void Jobs::stopAll() {
  ctx_.cancel();
  for (Job& job : jobs_) job.thread.join();
  jobs_.clear();
}

void Jobs::leaveNotice(std::string notice) {
  std::lock_guard lock(noticesMutex_);
  notices_.push_back(std::move(notice));
}

std::vector<std::string> Jobs::notices() const {
  std::lock_guard lock(noticesMutex_);
  return notices_;
}

void Jobs::reapFinished() {
  std::erase_if(jobs_, [](Job& job) {
    if (!*job.finished) return false;
    job.thread.join();
    return true;
  });
}

}  // namespace vorn
