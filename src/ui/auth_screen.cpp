// The credentials page and the check of what it asks for.
#include <fmt/format.h>

#include "base/strings.h"
#include "base/terminal_text.h"
#include "doctor/doctor.h"
#include "ui/auth_form.h"
#include "ui/literal.h"
#include "ui/tk/flex.h"
#include "ui/tk/form.h"
#include "ui/ui.h"

namespace vorn {

namespace {

// The fields' caps hold every real value, and keep a stray paste from
// filling memory. IAM access key IDs have at most 128 characters.
constexpr std::size_t maxAccessKeyBytes = 128;
// Secret keys have 40; IAM names no maximum, so leave room.
constexpr std::size_t maxSecretKeyBytes = 256;
// STS names no maximum for session tokens either; typical ones are under
// 4 KiB.
constexpr std::size_t maxSessionTokenBytes = 16 << 10;

// The form's values while the page is shown; typed keys live only here
// and, once checked, in the ui's auth.
struct AuthForm {
  std::vector<std::string> options;
  int profileIdx = 0;
  std::string accessKey, secretKey, sessionTok;
};

std::function<void(const std::string&)> storeTrimmed(std::shared_ptr<AuthForm> form,
                                                     std::string AuthForm::*field) {
  return [form, field](const std::string& text) { (*form).*field = std::string(trimSpace(text)); };
}

std::string helpText(const std::string& ambient) {
  std::string text;
  if (!ambient.empty()) {
    text += fmt::format(
        "[green]Found credentials in {}.[-]\n\nJust press [white]Connect[-] to use them - you do "
        "not have to type anything below.\n\n",
        ambient);
  }
  text +=
      "To use something else, pick a [white]profile[-], or type an access key and secret. Typed "
      "keys are held in memory for this session only and are never saved anywhere.";
  if (ambient.empty()) {
    text +=
        "\n\nNo credentials were found in your environment or in ~/.aws, so you will need to "
        "enter some.";
  }
  return text;
}

std::string statusText(const std::string& ambient) {
  if (ambient.empty()) {
    return "  [darkgray]No credentials found automatically - pick a profile or enter a key below.";
  }
  return fmt::format("  [green]Using {}.[-] [darkgray]Press Connect.", ambient);
}

// A session that passed the credential check, and the set-up checks on it.
struct CheckedConnection {
  std::shared_ptr<const AWS> session;
  std::vector<CheckResult> checks;
};

}  // namespace

void ui::showAuth() {
  std::vector<std::string> profiles = awsProfiles();
  std::string found = ambientAuth(aws::processEnvironment(), profiles);
  auto values = std::make_shared<AuthForm>();
  values->options = profileOptions(found, profiles);
  // Profile names and AWS_PROFILE come from the user's files and
  // environment: shown literally.
  std::string ambient = literalText(found);

  std::vector<std::string> shownOptions;
  for (const std::string& option : values->options) shownOptions.push_back(terminalSafe(option));
  auto form = std::make_shared<tk::Form>();
  form->setBorder(true);
  form->setTitle(" AWS credentials ");
  form->addDropDown("AWS profile ", shownOptions, 0,
                    [values](int index, const std::string&) { values->profileIdx = index; });
  form->addInputField("Access key ID ", maxAccessKeyBytes,
                      storeTrimmed(values, &AuthForm::accessKey));
  form->addPasswordField("Secret access key ", maxSecretKeyBytes,
                         storeTrimmed(values, &AuthForm::secretKey));
  form->addPasswordField("Session token ", maxSessionTokenBytes,
                         storeTrimmed(values, &AuthForm::sessionTok));
  form->addButton("Connect", [this, values] {
    try {
      connect(authFromForm(values->options, values->profileIdx, values->accessKey,
                           values->secretKey, values->sessionTok));
    } catch (const Error& e) {
      errorModal(e, [this] { showAuth(); });
    }
  });
  form->addButton("Quit", [this] { app->stop(); });

  auto help = std::make_shared<tk::TextView>();
  help->setDynamicColors(true).setWordWrap(true).setTextColor(tk::Color::Gray);
  help->setBorder(true);
  help->setTitle(" How this works ");
  help->setMargins(1, 1, 1, 1);
  help->setText(helpText(ambient));

  // On a small screen the help is taller than its box, and the focus stays
  // in the form: Page Up and Page Down scroll it from there.
  form->setUnusedKeyFunc([help](const tk::Key& key) {
    return (key.code == tk::Key::PageUp || key.code == tk::Key::PageDown) && help->handleKey(key);
  });

  auto status = std::make_shared<tk::TextView>();
  status->setDynamicColors(true);
  status->setText(statusText(ambient));

  auto columns = std::make_shared<tk::Flex>(tk::Flex::Row);
  columns->addItem(form, 0, 3, true);
  columns->addItem(help, 0, 2, false);
  auto body = std::make_shared<tk::Flex>(tk::Flex::Column);
  body->addItem(status, 2, 0, false);
  body->addItem(columns, 0, 1, true);
  show("auth",
       frame(body,
             " Tab/Shift-Tab move  |  Enter selects  |  Ctrl-C quits  |  PgUp/PgDn scroll help"));
}

void ui::connect(const Auth& chosen) {
  std::shared_ptr<tk::TextView> view = busy("Connecting");
  progressLine(*view, fmt::format("checking credentials against {}...", region));
  job(
      [region = region, chosen, view](const Context& jobCtx) {
        AWS session = NewAWS(jobCtx, region, chosen);
        session.CheckAuth(jobCtx);
        progressLine(*view, "checking the set-up as vorn doctor does...");
        std::vector<CheckResult> checks = RunChecks(jobCtx, session);
        return std::make_shared<const CheckedConnection>(
            CheckedConnection{std::make_shared<const AWS>(std::move(session)), std::move(checks)});
      },
      [this, chosen](std::shared_ptr<const CheckedConnection> connection) {
        auth = chosen;
        aw = connection->session;
        if (anyFailed(connection->checks)) {
          showSetupProblems(connection->checks);
        } else {
          showMenu();
        }
      },
      [this] { showAuth(); });
}

}  // namespace vorn
