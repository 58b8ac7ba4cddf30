// What the server list's keys do to one server: its console report, its
// links, its subscription, a new address and its termination.
#include <ctime>

#include <fmt/format.h>

#include "artifacts/sheet.h"
#include "base/cells.h"
#include "base/terminal_text.h"
#include "launch/launch.h"
#include "launch/provision_report.h"
#include "launch/reip.h"
#include "ui/literal.h"
#include "ui/tk/modal.h"
#include "ui/ui.h"

namespace vorn {

namespace {

constexpr std::chrono::minutes teardownWait{10};
// How often the console page reads the console again while it is shown.
constexpr std::chrono::seconds consoleRefresh{15};

std::string consoleReport(const std::vector<std::string>& lines) {
  std::string text = consoleSummary(lines) + "\n\n";
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Names the server and says when its console was read (local time).
std::string consoleTitle(const ManagedInstance& m) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) gmtime_r(&now, &local);
  return fmt::format(" Console of {} ({}) - read at {:02}:{:02}:{:02} ",
                     terminalSafe(orDash(m.DeploymentID)), terminalSafe(m.InstanceID),
                     local.tm_hour, local.tm_min, local.tm_sec);
}

// The three lines that name a server in a confirmation.
std::string serverLines(const ManagedInstance& m) {
  return fmt::format("{}\n{}  {}", literalText(orDash(m.DeploymentID)), literalText(m.InstanceID),
                     literalText(orDash(m.PublicIP)));
}

// The local record of `m` with its secrets: the keys exist nowhere else.
Deployment recordWithSecrets(const ManagedInstance& m) {
  std::optional<Deployment> record;
  if (!m.DeploymentID.empty()) record = LoadDeploymentIfExists(m.DeploymentID);
  if (!record) {
    throw errorf(
        "no local record for {}: a server's links are kept only on the machine that "
        "launched it",
        m.DeploymentID.empty() ? "instance " + m.InstanceID : "deployment " + m.DeploymentID);
  }
  requireSecrets(*record);
  return std::move(*record);
}

// Reads the console of `id` in `region`.
auto consoleOf(const std::string& region, const Auth& auth, const std::string& id) {
  return [region, auth, id](const Context& jobCtx) {
    return cleanConsole(NewAWS(jobCtx, region, auth).ConsoleOutput(jobCtx, id));
  };
}

}  // namespace

void ui::confirmDown(const std::string& region, const ManagedInstance& m) {
  // Enter twice from the list must not end a server: the button under the
  // cursor is Cancel, as the command line's question defaults to no.
  confirm(
      fmt::format("Terminate this server?\n\n{}\n\nThis cannot be undone. Anyone still\nusing "
                  "it will be cut off.",
                  serverLines(m)),
      "Terminate", [this, region, m] { doDown(region, m); }, Preselect::cancel);
}

void ui::doDown(const std::string& region, const ManagedInstance& m) {
  std::shared_ptr<tk::TextView> view = busy("Terminating " + terminalSafe(m.InstanceID));
  job(
      [region, auth = auth, m, progress = progressTo(view)](const Context& jobCtx) {
        Teardown(jobCtx, NewAWS(jobCtx, region, auth), m, teardownWait, false, progress);
        return true;
      },
      [this, view](bool) {
        progressLine(*view, "");
        progressLine(*view, "[green]Done.[white]");
        auto done = std::make_shared<tk::Modal>();
        done->setText("The server has been terminated and its\nresources released.");
        done->addButtons({"Back to menu"});
        done->setDoneFunc([this](int, const std::string&) { showMenu(); });
        show("done", done);
      },
      [this] { showMenu(); });
}

// Only rows of the managed list get here: the console read is of an
// instance tagged as ours.
void ui::showConsole(const std::string& region, const ManagedInstance& m) {
  std::shared_ptr<tk::TextView> view = busy("Console of " + terminalSafe(m.InstanceID));
  progressLine(*view, "reading the console...");
  job(
      consoleOf(region, auth, m.InstanceID),
      [this, region, m](std::vector<std::string> lines) {
        auto report = std::make_shared<tk::TextView>();
        report->setScrollable(true).setWrap(false);
        report->setBorder(true);
        report->setTitle(consoleTitle(m));
        report->setText(consoleReport(lines));
        report->scrollToEnd();
        auto stopRefresh = std::make_shared<std::function<void()>>();
        report->setDoneFunc([this, stopRefresh](tk::Key::Code code) {
          if (code != tk::Key::Esc) return;
          (*stopRefresh)();
          showList();
        });
        refreshConsole(region, m, report, stopRefresh);
        show("console", frame(report, " Esc goes back  |  Up/Down/PgUp/PgDn scroll"));
      },
      [this] { showList(); });
}

// Reads the console again after consoleRefresh, and again after that, for
// as long as the page shows it; `stop` abandons the reading under way.
void ui::refreshConsole(const std::string& region, const ManagedInstance& m,
                        std::weak_ptr<tk::TextView> report,
                        std::shared_ptr<std::function<void()>> stop) {
  *stop = job(
      [read = consoleOf(region, auth, m.InstanceID)](const Context& jobCtx) {
        jobCtx.sleepFor(consoleRefresh);
        return read(jobCtx);
      },
      [this, region, m, report, stop](std::vector<std::string> lines) {
        std::shared_ptr<tk::TextView> shown = report.lock();
        if (!shown) return;
        shown->setTitle(consoleTitle(m));
        shown->setText(consoleReport(lines));
        refreshConsole(region, m, report, stop);
      },
      [this] { showList(); });
}

void ui::confirmReip(const std::string& region, const ManagedInstance& m) {
  confirm(fmt::format("Give this server a new address?\n\n{}\n\nIt is unreachable for a "
                      "minute or two,\nand every device needs its new links.",
                      serverLines(m)),
          "New address", [this, region, m] { doReip(region, m); });
}

void ui::doReip(const std::string& region, const ManagedInstance& m) {
  std::shared_ptr<tk::TextView> view = busy("New address for " + terminalSafe(m.DeploymentID));
  job(
      [region, auth = auth, id = m.DeploymentID,
       progress = progressTo(view)](const Context& jobCtx) {
        try {
          return Reip(jobCtx, NewAWS(jobCtx, region, auth), id, progress);
        } catch (const Error& e) {
          // Cut short, it says where it left the server, as the command
          // line does: the interface may be gone before it could show it.
          if (e.is(ErrorKind::cancelled)) throw Error::withNotice(e, terminalSafe(e.message()));
          throw;
        }
      },
      // Back to the list, which shows the new address.
      [this](Readdressed done) {
        showResult(done.record, done.files.credPath, done.files.singboxPath, "list",
                   [this] { showList(); });
      },
      [this] { showMenu(); });
}

void ui::showCreds(const ManagedInstance& m) {
  auto back = [this] { showList(); };
  std::optional<Deployment> record;
  try {
    record = recordWithSecrets(m);
    if (record->PublicIP.empty()) {
      throw errorf("deployment {} has no public IP yet (instance {} is {})", record->ID,
                   m.InstanceID, m.State);
    }
  } catch (const Error& e) {
    errorModal(e, back);
    return;
  }
  showSheet(*record, "Links of deployment " + record->ID,
            tk::escape(CredentialsText(record->Params(), *record)), "list", back);
}

// Back to the list as it was: the codes change nothing in the cloud.
void ui::showSubscription(const ManagedInstance& m) {
  auto back = [this, list = pages->page("list")] { show("list", list); };
  std::optional<Deployment> record;
  try {
    record = recordWithSecrets(m);
    if (record->Cdn && !record->Secrets->Cdn) {
      throw errorf("deployment {} has a CDN route but its record lacks the route's secrets",
                   record->ID);
    }
  } catch (const Error& e) {
    errorModal(e, back);
    return;
  }
  if (!record->Cdn) return;
  if (record->Cdn->Domain.empty()) {
    auto notYet = std::make_shared<tk::Modal>();
    notYet->setText(fmt::format(
        "The CDN route of deployment {0} is not made yet.\n\nRun  vorn cdn {0}  to make it.",
        record->ID));
    notYet->addButtons({"OK"});
    notYet->setDoneFunc([back](int, const std::string&) { back(); });
    show("cdn not made", notYet);
    return;
  }
  showCdnCode(*record, CdnCode::subscription, back);
}

}  // namespace vorn
