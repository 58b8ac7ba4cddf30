// The server list of one region or of every region, with keys that act on
// the highlighted server, and the terminate picker.
#include <sstream>

#include <fmt/format.h>

#include "artifacts/state.h"
#include "base/terminal_text.h"
#include "cloud/every_region.h"
#include "launch/record_sync.h"
#include "ui/literal.h"
#include "ui/server_rows.h"
#include "ui/tk/flex.h"
#include "ui/tk/wide_table.h"
#include "ui/ui.h"

namespace vorn {

namespace {

// Switches the server list between the chosen region and every region.
constexpr char32_t regionsKey = U'a';
// Shows what the listed servers cost this month.
constexpr char32_t costKey = U'$';

bool isRune(const tk::Key& key, char32_t rune) {
  return key.code == tk::Key::Rune && key.rune == rune;
}

// The listed servers grouped by region, in the list's order.
std::vector<ui::RegionServers> byRegion(const std::vector<ListedServer>& rows) {
  std::vector<ui::RegionServers> groups;
  for (const ListedServer& listed : rows) {
    if (groups.empty() || groups.back().first != listed.region) {
      groups.push_back({listed.region, {}});
    }
    groups.back().second.push_back(listed.instance);
  }
  return groups;
}

// The list page's table: the letters named in its hint act on the
// highlighted server.
class ServerListTable : public tk::WideTable {
 public:
  using Action = std::function<void(const std::string& region, const ManagedInstance&)>;

  explicit ServerListTable(std::vector<ListedServer> rows) : rows_(std::move(rows)) {}

  // Highlights the server `mark` names and keeps `mark` on the highlighted
  // one; `listing` is the region listed, or "" for every region.
  void keepMark(std::optional<ServerMark>& mark, const std::string& listing) {
    if (rows_.empty()) return;
    auto highlighted = [this, &mark, listing](std::size_t index) {
      mark = markOf(rows_, index, listing);
      if (highlighted_) highlighted_(rows_[index]);
    };
    select(static_cast<int>(markedIndex(rows_, mark, listing)) + 1);
    highlighted(static_cast<std::size_t>(selectedRow()) - 1);
    setSelectionChangedFunc([this, highlighted](int row) {
      if (row >= 1 && static_cast<std::size_t>(row) <= rows_.size()) {
        highlighted(static_cast<std::size_t>(row) - 1);
      }
    });
  }

  // Set before keepMark: runs `f` on the server it highlights and on each
  // one highlighted after.
  void onHighlight(std::function<void(const ListedServer&)> f) { highlighted_ = std::move(f); }

  void onKey(char32_t rune, Action action) { actions_.emplace_back(rune, std::move(action)); }

  void onEnter(Action action) {
    setSelectedFunc([this, action = std::move(action)](int row, int) {
      if (row < 1 || static_cast<std::size_t>(row) > rows_.size()) return;
      const ListedServer& listed = rows_[static_cast<std::size_t>(row) - 1];
      action(listed.region, listed.instance);
    });
  }

  bool handleKey(const tk::Key& key) override {
    int row = selectedRow();
    if (key.code == tk::Key::Rune && row >= 1 && static_cast<std::size_t>(row) <= rows_.size()) {
      for (const auto& [rune, action] : actions_) {
        if (rune != key.rune) continue;
        const ListedServer& listed = rows_[static_cast<std::size_t>(row) - 1];
        action(listed.region, listed.instance);
        return true;
      }
    }
    return tk::WideTable::handleKey(key);
  }

 private:
  std::vector<ListedServer> rows_;
  std::vector<std::pair<char32_t, Action>> actions_;
  std::function<void(const ListedServer&)> highlighted_;
};

void setRow(tk::Table& table, int row, std::vector<tk::TableCell> cells) {
  for (std::size_t column = 0; column < cells.size(); ++column) {
    table.setCell(row, static_cast<int>(column), std::move(cells[column]));
  }
}

// The server table; with `regionColumn`, REGION comes first.
std::shared_ptr<ServerListTable> serverTable(const std::vector<ListedServer>& rows,
                                             bool regionColumn) {
  auto table = std::make_shared<ServerListTable>(rows);
  table->setFixed(1, 0);
  table->setSelectable(true, false);
  table->setBordersBetweenCells(false);
  std::vector<tk::TableCell> headings = serverHeadings();
  if (regionColumn) {
    tk::TableCell heading = headings.front();
    heading.text = "REGION";
    headings.insert(headings.begin(), std::move(heading));
  }
  setRow(*table, 0, std::move(headings));
  std::vector<ManagedInstance> instances;
  for (const ListedServer& listed : rows) instances.push_back(listed.instance);
  std::ostringstream ignored;  // warnings would only garble the screen
  std::set<std::string> local = completeLocalRecords(instances, ignored);
  int row = 1;
  for (const ListedServer& listed : rows) {
    std::vector<tk::TableCell> cells = serverCells(listed.instance, local);
    if (regionColumn) {
      tk::TableCell regionCell = cells.front();
      regionCell.text = terminalSafe(listed.region);
      cells.insert(cells.begin(), std::move(regionCell));
    }
    setRow(*table, row++, std::move(cells));
  }
  return table;
}

// The deployments among `rows` whose local records have a CDN route; a
// record that cannot be read has none.
std::set<std::string> cdnRouted(const std::vector<ListedServer>& rows) {
  std::set<std::string> routed;
  for (const ListedServer& listed : rows) {
    if (listed.instance.DeploymentID.empty()) continue;
    try {
      std::optional<Deployment> record = LoadDeploymentIfExists(listed.instance.DeploymentID);
      if (record && record->Cdn) routed.insert(record->ID);
    } catch (const Error&) {
    }
  }
  return routed;
}

// A row under the list that names the subscription's key while a server
// with a CDN route is highlighted; none when no listed server has one.
WidgetPtr subscriptionHint(ServerListTable& table, std::set<std::string> routed) {
  if (routed.empty()) return nullptr;
  auto hint = std::make_shared<tk::TextView>();
  hint->setDynamicColors(true);
  table.onHighlight([hint = std::weak_ptr(hint), routed](const ListedServer& listed) {
    if (auto shown = hint.lock()) {
      shown->setText(routed.contains(listed.instance.DeploymentID) ? "[darkgray] s subscription QR"
                                                                   : "");
    }
  });
  return hint;
}

std::vector<ListedServer> listedIn(const std::string& region,
                                   std::vector<ManagedInstance> instances) {
  std::vector<ListedServer> rows;
  for (ManagedInstance& instance : instances) rows.push_back({region, std::move(instance)});
  return rows;
}

// Names the regions that could not be listed, each with its reason.
WidgetPtr failedRegionsNote(const std::vector<RegionInventory>& inventories) {
  std::string text;
  for (const RegionInventory& inventory : inventories) {
    if (!inventory.Failure) continue;
    text += fmt::format("{}{}: {}", text.empty() ? "[yellow]Not listed: " : "; ",
                        literalText(inventory.Region),
                        literalText(terminalSafe(inventory.Failure->message(), 200)));
  }
  if (text.empty()) return nullptr;
  auto note = std::make_shared<tk::TextView>();
  note->setDynamicColors(true).setWordWrap(true);
  note->setText(text);
  return note;
}

struct ServerPage {
  std::vector<ListedServer> rows{};
  bool everyRegion = false;
  std::string title{};
  std::string empty{};  // the text in place of an empty table
  WidgetPtr note{};     // under the table, if any
};

// The list page of either view; `a` switches to the other.
void showServerPage(ui& u, ServerPage page) {
  std::string hint = " Esc back | ";
  WidgetPtr list;
  WidgetPtr under;  // the subscription's key, if any listed server has one
  auto back = [&u](tk::Key::Code) { u.showMenu(); };
  if (page.rows.empty()) {
    auto empty = std::make_shared<tk::TextView>();
    empty->setDynamicColors(true);
    empty->setText(page.empty);
    empty->setDoneFunc(back);
    list = empty;
  } else {
    std::shared_ptr<ServerListTable> table = serverTable(page.rows, page.everyRegion);
    std::set<std::string> routed = cdnRouted(page.rows);
    under = subscriptionHint(*table, routed);
    table->keepMark(u.serverMark, page.everyRegion ? "" : u.region);
    table->onKey(U's', [&u, routed](const std::string&, const ManagedInstance& m) {
      if (routed.contains(m.DeploymentID)) u.showSubscription(m);
    });
    table->onKey(U'l',
                 [&u](const std::string& r, const ManagedInstance& m) { u.showConsole(r, m); });
    table->onKey(U'c', [&u](const std::string&, const ManagedInstance& m) { u.showCreds(m); });
    table->onKey(U'r',
                 [&u](const std::string& r, const ManagedInstance& m) { u.confirmReip(r, m); });
    table->onKey(U'd',
                 [&u](const std::string& r, const ManagedInstance& m) { u.confirmDown(r, m); });
    table->setDoneFunc(back);
    list = table;
    hint += "Left/Right | l logs  c creds  r reip  d down  $ cost  ";
  }
  // Short enough for 80 columns: the keys are named as the commands are.
  hint += page.everyRegion ? "a one region" : "a all regions";
  list->setBorder(true);
  list->setTitle(page.title);
  list->setUnusedKeyFunc(
      [&u, everyRegion = page.everyRegion, servers = byRegion(page.rows)](const tk::Key& key) {
        if (isRune(key, costKey) && !servers.empty()) {
          u.showCost(servers, everyRegion);
          return true;
        }
        if (!isRune(key, regionsKey)) return false;
        u.allRegions = !everyRegion;
        u.showList();
        return true;
      });
  WidgetPtr body = list;
  if (page.note || under) {
    auto column = std::make_shared<tk::Flex>(tk::Flex::Column);
    column->addItem(list, 0, 1, true);
    if (under) column->addItem(under, 1, 0, false);
    if (page.note) column->addItem(page.note, 2, 0, false);
    body = column;
  }
  u.show("list", u.frame(body, hint));
}

}  // namespace

void ui::fetch(std::function<void(std::vector<ManagedInstance>)> then) {
  job([region = region, auth = auth](
          const Context& jobCtx) { return NewAWS(jobCtx, region, auth).ListManaged(jobCtx); },
      std::move(then), [this] { showMenu(); });
}

void ui::showList() {
  if (allRegions) {
    showEveryRegion();
    return;
  }
  std::shared_ptr<tk::TextView> view = busy("Listing servers in " + region);
  progressLine(*view, fmt::format("querying {}...", region));
  fetch([this](std::vector<ManagedInstance> items) {
    showServerPage(*this, {.rows = listedIn(region, std::move(items)),
                           .title = fmt::format(" Servers in {} ", region),
                           .empty = fmt::format(
                               "\n  [darkgray]No servers started by this tool in {}.\n\n  Servers "
                               "you created another way are never listed here.",
                               region)});
  });
}

// Esc leaves at once, even while a region keeps the others waiting: the
// job is abandoned.
void ui::showEveryRegion() {
  std::shared_ptr<tk::TextView> view = busy("Listing servers in every region");
  progressLine(*view, "querying the regions enabled for this account...");
  auto leave = [this] {
    allRegions = false;
    showMenu();
  };
  std::function<void()> abandon = job(
      [region = region, auth = auth](const Context& jobCtx) {
        std::vector<RegionInventory> inventories =
            InventoryEverywhere(jobCtx, NewAWS(jobCtx, region, auth));
        std::size_t failed = 0;
        for (const RegionInventory& inventory : inventories) failed += inventory.Failure ? 1 : 0;
        if (failed == inventories.size()) {
          throw errorf("no region could be listed ({} failed)", failed);
        }
        return inventories;
      },
      [this](std::vector<RegionInventory> inventories) {
        std::size_t answered = 0;
        std::vector<ListedServer> rows;
        for (RegionInventory& inventory : inventories) {
          answered += inventory.Failure ? 0 : 1;
          for (ManagedInstance& instance : inventory.Instances) {
            rows.push_back({inventory.Region, std::move(instance)});
          }
        }
        std::string title = fmt::format(" Servers in {} regions ", answered);
        if (answered < inventories.size()) {
          title = fmt::format(" Servers in {} of {} regions ", answered, inventories.size());
        }
        showServerPage(*this, {.rows = std::move(rows),
                               .everyRegion = true,
                               .title = std::move(title),
                               .empty = "\n  [darkgray]No servers started by this tool in any "
                                        "region.",
                               .note = failedRegionsNote(inventories)});
      },
      leave);
  view->setDoneFunc([abandon, leave](tk::Key::Code code) {
    if (code != tk::Key::Esc) return;
    abandon();
    leave();
  });
}

void ui::showDown() {
  std::shared_ptr<tk::TextView> view = busy("Listing servers in " + region);
  progressLine(*view, fmt::format("querying {}...", region));
  fetch([this](std::vector<ManagedInstance> items) {
    if (items.empty()) {
      errorModal(errorf("there is nothing to terminate in {}", region), [this] { showMenu(); });
      return;
    }
    std::shared_ptr<ServerListTable> table = serverTable(listedIn(region, std::move(items)), false);
    table->keepMark(serverMark, region);
    table->onEnter([this](const std::string& r, const ManagedInstance& m) { confirmDown(r, m); });
    table->setBorder(true);
    table->setTitle(" Pick a server to terminate ");
    table->setDoneFunc([this](tk::Key::Code) { showMenu(); });
    show("down",
         frame(table,
               " Enter terminates the highlighted row  |  Esc goes back  |  Left/Right scroll"));
  });
}

}  // namespace vorn
