#include "ui/server_rows.h"

#include "base/cells.h"
#include "base/terminal_text.h"

namespace vorn {

namespace {

// Every cell shares the spare width.
tk::TableCell cell(std::string text, tk::Color color = tk::Color::Default) {
  return tk::TableCell{.text = std::move(text), .color = color, .expansion = 1};
}

}  // namespace

std::vector<tk::TableCell> serverHeadings() {
  std::vector<tk::TableCell> cells;
  for (const char* heading :
       {"DEPLOYMENT", "INSTANCE", "TYPE", "STATE", "PUBLIC IP", "LAUNCHED", "CREDS"}) {
    tk::TableCell c = cell(heading, tk::Color::Teal);
    c.selectable = false;
    cells.push_back(std::move(c));
  }
  return cells;
}

std::vector<tk::TableCell> serverCells(const ManagedInstance& m,
                                       const std::set<std::string>& localIDs) {
  // An instance without a deployment ID can have no record, whatever record
  // without an ID the directory may hold.
  bool held = !m.DeploymentID.empty() && localIDs.contains(m.DeploymentID);
  // Every field comes from the cloud.
  return {cell(orDash(terminalSafe(m.DeploymentID))),
          cell(terminalSafe(m.InstanceID)),
          cell(terminalSafe(m.InstanceType)),
          cell(terminalSafe(m.State)),
          cell(orDash(terminalSafe(m.PublicIP))),
          cell(localMinute(m.LaunchedAt)),
          held ? cell("local", tk::Color::White) : cell("missing", tk::Color::Yellow)};
}

}  // namespace vorn
