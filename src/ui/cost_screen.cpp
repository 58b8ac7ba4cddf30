// The cost view of the server list: this month so far of the servers
// listed, as `vorn cost` prints it.
#include <fmt/format.h>

#include "base/terminal_text.h"
#include "billing/server_costs.h"
#include "ui/literal.h"
#include "ui/ui.h"

namespace vorn {

void ui::showCost(std::vector<RegionServers> servers, bool everyRegion) {
  std::shared_ptr<tk::TextView> view = busy("Cost this month");
  progressLine(*view, "reading data out and prices...");
  job(
      [servers, auth = auth](const Context& jobCtx) {
        CostReport report;
        report.now = std::chrono::system_clock::now();
        readLocalRecords(report);
        for (const auto& [region, instances] : servers) {
          AWS session = NewAWS(jobCtx, region, auth);
          addRegionCosts(jobCtx, session, instances, report);
          addEndedCosts(jobCtx, session, instances, report);
        }
        addCapsFromRecords(report);
        return report;
      },
      [this, everyRegion](CostReport report) {
        std::string text = literalText(costTable(report, everyRegion));
        for (const std::string& warning : report.warnings()) {
          text += "\n[yellow]" + literalText(terminalSafe(warning, 200)) + "[-]";
        }
        auto page = std::make_shared<tk::TextView>();
        page->setDynamicColors(true).setScrollable(true).setWrap(false);
        page->setBorder(true);
        page->setTitle(" Cost this month so far ");
        page->setText(text);
        page->setDoneFunc([this](tk::Key::Code code) {
          if (code == tk::Key::Esc) showList();
        });
        show("cost",
             frame(page, " Esc goes back  |  the total takes off the free 100 GB out once"));
      },
      [this] { showList(); });
}

}  // namespace vorn
