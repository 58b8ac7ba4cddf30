// The full-screen interface: its state for one run and the screens, each a
// page of the page stack. Everything here runs on the interface thread,
// except the work handed to background jobs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "cloud/session.h"
#include "doctor/check.h"
#include "regions/location.h"
#include "regions/ranking.h"
#include "ui/jobs.h"
#include "ui/region_rows.h"
#include "ui/server_mark.h"
#include "ui/tk/application.h"
#include "ui/tk/pages.h"
#include "ui/tk/text_view.h"

namespace vorn {

struct Deployment;
struct ClientParams;
struct LaunchOptions;
class Progress;

// Opens the interface on the terminal and runs it on the calling thread
// until the user quits (Quit, q or Ctrl-C) or the program gets SIGTERM or
// SIGHUP, starting on the credentials page. Throws Error when the terminal
// cannot be taken over. Background jobs still running when it stops are
// cancelled and waited for; then what they left behind (a launched server,
// a new address half made) is said on standard error.
void RunUI(const Context& ctx, bool mouse, const std::string& region);

using WidgetPtr = tk::WidgetPtr;

struct ui {
  std::unique_ptr<tk::Application> app;
  std::shared_ptr<tk::Pages> pages;
  Context ctx;
  bool mouse = false;
  Auth auth;  // what passed the last credential check
  std::shared_ptr<const AWS> aw;
  std::string region;
  bool allRegions = false;               // the server list shows every enabled region
  std::optional<ServerMark> serverMark;  // the server last highlighted in a list
  std::optional<Location> loc;
  std::vector<RegionChoice> ranked;
  std::optional<RegionStatuses> regionStatuses;  // from the chooser's last visit
  std::optional<Error> geoErr;
  Jobs jobs;

  ui(std::unique_ptr<tk::Application> app, const Context& ctx, bool mouse, std::string region);

  // The shell (shell.cpp).
  WidgetPtr header() const;
  WidgetPtr frame(WidgetPtr body, const std::string& hint) const;
  void show(const std::string& name, WidgetPtr page);
  std::shared_ptr<tk::TextView> busy(const std::string& title);
  void errorModal(const Error& err, std::function<void()> back);
  // Which button of a confirmation Enter picks at first.
  enum class Preselect { ok, cancel };
  void confirm(const std::string& text, const std::string& okLabel, std::function<void()> onOK,
               Preselect preselect = Preselect::ok);

  // Runs `work` in a background job; on the interface thread, `then` gets
  // its result, or the error dialog its error with `back` behind OK. The
  // notice of an error the interface has left too early to show is kept
  // for the terminal. Returns what abandons the job (interface thread): it
  // is cancelled, and its outcome never shown.
  template <typename Work, typename Then>
  std::function<void()> job(Work work, Then then, std::function<void()> back);

  // The screens.
  void showAuth();
  void connect(const Auth& auth);
  // The failed set-up checks with their fixes; on to the menu, or back to
  // the credentials.
  void showSetupProblems(const std::vector<CheckResult>& checks);
  void showMenu();
  void showRegion();
  void showRegionWith();
  // Says that the account has not enabled region `code`, and how to.
  void refuseRegion(const std::string& code);
  // Reads the prices, then shows the launch page.
  void confirmLaunch();
  // The launch page: `question` above a form of the choices a launch
  // offers, starting from `defaults`, with Launch focused so that Enter
  // launches them.
  void showLaunchForm(const std::string& question, const LaunchOptions& defaults);
  void doLaunch(const LaunchOptions& options);
  // The new links of `d`; "Back to <backTo>" runs `back`.
  void showResult(const Deployment& d, const std::string& credPath, const std::string& sbPath,
                  const std::string& backTo, std::function<void()> back);
  // A page of `text` about deployment `d`: `p` shows its phone link's QR
  // code, and the button "Back to <backTo>" runs `back`.
  void showSheet(const Deployment& d, const std::string& title, const std::string& text,
                 const std::string& backTo, std::function<void()> back);
  void showPhoneQR(const ClientParams& params);
  // Each link wrapped whole, for the terminal's selection to copy.
  void showWholeLinks(const ClientParams& params);
  void fetch(std::function<void(std::vector<ManagedInstance>)> then);
  void showList();
  void showEveryRegion();
  void showDown();
  // The actions on one server of `region` (server_actions.cpp).
  void confirmDown(const std::string& region, const ManagedInstance& m);
  void doDown(const std::string& region, const ManagedInstance& m);
  void showConsole(const std::string& region, const ManagedInstance& m);
  void refreshConsole(const std::string& region, const ManagedInstance& m,
                      std::weak_ptr<tk::TextView> report,
                      std::shared_ptr<std::function<void()>> stop);
  void confirmReip(const std::string& region, const ManagedInstance& m);
  void doReip(const std::string& region, const ManagedInstance& m);
  void showCreds(const ManagedInstance& m);
  // The QR code of the subscription of a server with a CDN route, or what
  // it lacks.
  void showSubscription(const ManagedInstance& m);
  enum class CdnCode { subscription, importLink };
  // A page of its own with `code` of `d`, whose CDN route has its domain;
  // a key switches to the other code, Esc or Enter runs `back`
  // (subscription_screen.cpp).
  void showCdnCode(const Deployment& d, CdnCode code, std::function<void()> back);
  // The month so far of the listed servers, by region (cost_screen.cpp).
  using RegionServers = std::pair<std::string, std::vector<ManagedInstance>>;
  void showCost(std::vector<RegionServers> servers, bool everyRegion);
};

std::unique_ptr<ui> newUI(const Context& ctx, bool mouse, const std::string& region);

// "  <message>\n" on a progress page.
void progressLine(tk::TextView& view, const std::string& message);
// A Progress for Launch and Teardown that writes to `view` from any
// thread, each message made safe to show.
Progress progressTo(std::shared_ptr<tk::TextView> view);

template <typename Work, typename Then>
std::function<void()> ui::job(Work work, Then then, std::function<void()> back) {
  auto abandoned = std::make_shared<bool>(false);  // interface thread only
  Context own = jobs.start([this, abandoned, work = std::move(work), then = std::move(then),
                            back = std::move(back)](const Context& jobCtx) mutable {
    using Result = decltype(work(jobCtx));
    std::optional<Result> result;
    std::optional<Error> failure;
    try {
      result.emplace(work(jobCtx));
    } catch (const Error& e) {
      failure = e;
    } catch (const std::exception& e) {
      failure = Error(e.what());
    }
    bool shown = false;
    app->queueUpdateDraw([&] {
      shown = true;
      if (*abandoned) return;
      if (failure) {
        errorModal(*failure, std::move(back));
      } else {
        then(std::move(*result));
      }
    });
    // A signal that cancelled the run also ends the interface: a dialog it
    // just opened may never be read.
    if (failure && !failure->notice().empty() && (!shown || ctx.done())) {
      jobs.leaveNotice(failure->notice());
    }
  });
  return [abandoned, own] {
    *abandoned = true;
    own.cancel();
  };
}

}  // namespace vorn
