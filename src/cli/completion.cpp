#include "cli/completion.h"

#include <algorithm>
#include <sstream>
#include <string_view>

#include <fmt/format.h>

#include "artifacts/fingerprint.h"
#include "regions/catalogue.h"

namespace vorn {

namespace {

std::vector<std::string> regionCodes() {
  std::vector<std::string> codes;
  for (const Region& region : Regions) codes.emplace_back(region.Code);
  return codes;
}

std::vector<std::string> fingerprintNames() { return {fingerprints.begin(), fingerprints.end()}; }

// What the value of a flag may be, by the flag's name.
enum class ValueKind { any, region, fingerprint, directory, file };

ValueKind valueKind(std::string_view flag) {
  if (flag == "region") return ValueKind::region;
  if (flag == "fingerprint") return ValueKind::fingerprint;
  if (flag == "out-dir") return ValueKind::directory;
  if (flag == "dump-user-data") return ValueKind::file;
  return ValueKind::any;
}

// What the positional arguments of a command may be.
enum class Positional { none, deployment, shell };

Positional positional(std::string_view command) {
  if (command == "creds" || command == "status" || command == "down" || command == "logs" ||
      command == "reip" || command == "cdn" || command == "ssh") {
    return Positional::deployment;
  }
  if (command == "completion") return Positional::shell;
  return Positional::none;
}

// The scripts' name for the kind of a command's positional arguments.
const char* positionalWord(std::string_view command) {
  switch (positional(command)) {
    case Positional::deployment:
      return "deployment";
    case Positional::shell:
      return "shell";
    case Positional::none:
      break;
  }
  return "''";
}

const char* const shells = "bash zsh fish";

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += separator;
    text += item;
  }
  return text;
}

std::vector<std::string> flagNames(const CompletionCommand& c, bool valuesOnly) {
  std::vector<std::string> names;
  for (const CompletionFlag& flag : c.flags) {
    if (flag.takesValue || !valuesOnly) names.push_back("--" + flag.name);
  }
  return names;
}

std::vector<std::string> allWords(const std::vector<CompletionCommand>& commands) {
  std::vector<std::string> words;
  for (const CompletionCommand& c : commands)
    words.insert(words.end(), c.words.begin(), c.words.end());
  return words;
}

// The flags of one help text: lines "  -name" for a switch and
// "  -name kind" for a flag that takes a value.
std::vector<CompletionFlag> flagsOf(const std::string& help) {
  std::vector<CompletionFlag> flags;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("  -")) continue;
    std::string_view rest = std::string_view(line).substr(3);
    std::size_t space = rest.find(' ');
    flags.push_back({std::string(rest.substr(0, space)), space != std::string_view::npos});
  }
  return flags;
}

}  // namespace

std::vector<CompletionCommand> completionCommands(const std::vector<CommandHelp>& helps) {
  constexpr std::string_view heading = "Usage of ";
  std::vector<CompletionCommand> commands;
  for (const CommandHelp& h : helps) {
    std::size_t end = h.help.find(":\n");
    if (h.word.starts_with("-") || !h.help.starts_with(heading) || end == std::string::npos) {
      continue;
    }
    std::string name = h.help.substr(heading.size(), end - heading.size());
    auto same = [&](const CompletionCommand& c) { return c.name == name; };
    auto found = std::find_if(commands.begin(), commands.end(), same);
    if (found == commands.end()) {
      commands.push_back({name, {}, flagsOf(h.help)});
      found = commands.end() - 1;
    }
    found->words.push_back(h.word);
  }
  return commands;
}

std::string bashCompletion(const std::vector<CompletionCommand>& commands) {
  std::string cases;
  for (const CompletionCommand& c : commands) {
    cases += fmt::format("    {}) flags=\"{}\" values=\"{}\" positional={} ;;\n",
                         joined(c.words, "|"), joined(flagNames(c, false), " "),
                         joined(flagNames(c, true), " "), positionalWord(c.name));
  }
  return fmt::format(R"script(# bash completion for vorn; made by 'vorn completion bash'.

_vorn_deployments() {{
  local f
  for f in "$HOME"/.vorn/[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f].json; do
    [ -f "$f" ] || continue
    f=${{f##*/}}
    printf '%s\n' "${{f%.json}}"
  done
}}

_vorn() {{
  local cur=${{COMP_WORDS[COMP_CWORD]}} prev=${{COMP_WORDS[COMP_CWORD-1]}}
  # "--flag=value" reaches us as three words when "=" breaks words.
  if [ "$cur" = "=" ]; then
    cur=""
  elif [ "$prev" = "=" ] && [ "$COMP_CWORD" -gt 2 ]; then
    prev=${{COMP_WORDS[COMP_CWORD-2]}}
  fi
  COMPREPLY=()
  if [ "$COMP_CWORD" -eq 1 ]; then
    mapfile -t COMPREPLY < <(compgen -W "{}" -- "$cur")
    return
  fi
  local flags="" values="" positional=""
  case ${{COMP_WORDS[1]}} in
{}  esac
  local name=${{prev#-}}
  name=${{name#-}}
  if [[ $prev == -* && " $values " == *" --$name "* ]]; then
    case $name in
      region) mapfile -t COMPREPLY < <(compgen -W "{}" -- "$cur") ;;
      fingerprint) mapfile -t COMPREPLY < <(compgen -W "{}" -- "$cur") ;;
      out-dir) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
      dump-user-data) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
    esac
    return
  fi
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$flags" -- "$cur")
    return
  fi
  case $positional in
    deployment) mapfile -t COMPREPLY < <(compgen -W "$(_vorn_deployments)" -- "$cur") ;;
    shell) mapfile -t COMPREPLY < <(compgen -W "{}" -- "$cur") ;;
  esac
}}

complete -F _vorn vorn
)script",
                     joined(allWords(commands), " "), cases, joined(regionCodes(), " "),
                     joined(fingerprintNames(), " "), shells);
}

std::string zshCompletion(const std::vector<CompletionCommand>& commands) {
  std::string cases;
  for (const CompletionCommand& c : commands) {
    cases += fmt::format("    {}) flags=({}) values=({}) positional={} ;;\n", joined(c.words, "|"),
                         joined(flagNames(c, false), " "), joined(flagNames(c, true), " "),
                         positionalWord(c.name));
  }
  return fmt::format(R"script(#compdef vorn
# zsh completion for vorn; made by 'vorn completion zsh'. Source it, or save
# it as _vorn in a directory of $fpath.

_vorn() {{
  local cur=${{words[CURRENT]}} prev=${{words[CURRENT-1]}}
  if (( CURRENT == 2 )); then
    compadd -- {}
    return
  fi
  local -a flags values
  local positional=
  case ${{words[2]}} in
{}  esac
  local name=${{${{prev#-}}#-}}
  if [[ $prev == -* ]] && (( ${{values[(Ie)--$name]}} )); then
    case $name in
      region) compadd -- {} ;;
      fingerprint) compadd -- {} ;;
      out-dir) _files -/ ;;
      dump-user-data) _files ;;
    esac
    return
  fi
  if [[ $cur == -* ]]; then
    compadd -- $flags
    return
  fi
  case $positional in
    deployment) compadd -- $HOME/.vorn/[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f].json(N:t:r) ;;
    shell) compadd -- {} ;;
  esac
}}

if [[ $funcstack[1] == _vorn ]]; then
  _vorn "$@"
else
  compdef _vorn vorn
fi
)script",
                     joined(allWords(commands), " "), cases, joined(regionCodes(), " "),
                     joined(fingerprintNames(), " "), shells);
}

std::string fishCompletion(const std::vector<CompletionCommand>& commands) {
  std::string text =
      fmt::format(R"script(# fish completion for vorn; made by 'vorn completion fish'.

function __vorn_deployments
    set -l records $HOME/.vorn/*.json
    set -q records[1]; and string replace -rf '^.*/([0-9a-f]{{8}})\.json$' '$1' -- $records
end

complete -c vorn -f
complete -c vorn -n __fish_use_subcommand -a '{}'
)script",
                  joined(allWords(commands), " "));
  for (const CompletionCommand& c : commands) {
    std::string when = fmt::format("-n '__fish_seen_subcommand_from {}'", joined(c.words, " "));
    for (const CompletionFlag& flag : c.flags) {
      std::string value;
      if (flag.takesValue) {
        switch (valueKind(flag.name)) {
          case ValueKind::region:
            value = fmt::format(" -x -a '{}'", joined(regionCodes(), " "));
            break;
          case ValueKind::fingerprint:
            value = fmt::format(" -x -a '{}'", joined(fingerprintNames(), " "));
            break;
          case ValueKind::directory:
            value = " -x -a '(__fish_complete_directories (commandline -ct))'";
            break;
          case ValueKind::file:
            value = " -r -F";
            break;
          case ValueKind::any:
            value = " -x";
            break;
        }
      }
      text += fmt::format("complete -c vorn {} -l {}{}\n", when, flag.name, value);
    }
    if (positional(c.name) == Positional::deployment) {
      text += fmt::format("complete -c vorn {} -a '(__vorn_deployments)'\n", when);
    } else if (positional(c.name) == Positional::shell) {
      text += fmt::format("complete -c vorn {} -a '{}'\n", when, shells);
    }
  }
  return text;
}

}  // namespace vorn
