#include "ui/ui.h"

#include <iostream>

#include "ui/termination_watch.h"

namespace vorn {

ui::ui(std::unique_ptr<tk::Application> app, const Context& ctx, bool mouse, std::string region)
    : app(std::move(app)),
      pages(std::make_shared<tk::Pages>()),
      ctx(ctx),
      mouse(mouse),
      region(std::move(region)),
      jobs(ctx) {}

std::unique_ptr<ui> newUI(const Context& ctx, bool mouse, const std::string& region) {
  return std::make_unique<ui>(std::make_unique<tk::Application>(), ctx, mouse, region);
}

void RunUI(const Context& ctx, bool mouse, const std::string& region) {
  std::unique_ptr<ui> u = newUI(ctx, mouse, region);
  u->showAuth();
  u->app->setRoot(u->pages);
  u->app->enableMouse(mouse);
  TerminationWatch termination(ctx, *u->app);
  // The terminal is ours again once run() returns or throws; a job still
  // running (a launch rolling back, say) is stopped before anything else.
  auto stopJobs = [&u] {
    if (u->jobs.running()) std::cerr << "waiting for the running job to stop..." << std::endl;
    u->jobs.stopAll();
    for (const std::string& notice : u->jobs.notices()) std::cerr << notice << std::endl;
  };
  try {
    u->app->run();
  } catch (...) {
    stopJobs();
    throw;
  }
  stopJobs();
}

}  // namespace vorn
