/*
 * Writes the completion scripts for three shells from one description of the options. Options()
 * turns the visible rows of the option table into names, a short summary and a kind of value, and
 * each script writer translates that kind into its shell's own way of offering folders, files,
 * image types or keywords. The kind is derived from the form shown in the help, so a change to a
 * form's wording can change what the shells offer. Nothing is cached: each call of
 * CompletionScript builds its text anew.
 */
#include "ShellCompletion.h"

#include <algorithm>
#include <vector>

#include "ImageTypeNames.h"
#include "OptionTable.h"

namespace pictavel::cli {
namespace {

// What an option's value is, read from the form --help shows for it.
enum class ValueKind { None, Free, ImageType, Folder, File, Keyword };

struct CompletedOption {
  std::string shortName;  // "-t", or empty
  std::string longName;   // "--type"
  std::string summary;    // the first line of its help, for the shells that show one
  ValueKind kind = ValueKind::None;
  std::vector<std::string> keywords;  // for ValueKind::Keyword
};

// Only lower-case ASCII letters, digits and hyphens make a keyword. Placeholders such as "DIR" or
// "move-to=DIR" fail on their capitals or the equals sign, so they are never offered as words to
// type.
bool IsKeyword(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// "rgb|cmyk|gray" gives its words; "delete|move|move-to=DIR" the whole ones.
std::vector<std::string> Keywords(std::string_view form) {
  std::vector<std::string> words;
  if (form.find('|') == std::string_view::npos && !IsKeyword(form)) return words;
  while (!form.empty()) {
    const auto bar = form.find('|');
    const std::string_view word = form.substr(0, bar);
    if (IsKeyword(word)) words.emplace_back(word);
    // The last word needs its own case: npos + 1 wraps to 0, so substr would return the same form
    // again and the loop would not end.
    form = bar == std::string_view::npos ? std::string_view() : form.substr(bar + 1);
  }
  return words;
}

// The placeholders are compared first, so they win over keywords gathered from the option's other
// help rows. A form such as "N" gives Keyword if another row supplied words, else Free.
ValueKind KindOf(std::string_view form, const std::vector<std::string>& keywords) {
  if (form == "TYPE") return ValueKind::ImageType;
  if (form == "DIR" || form == "SOURCE" || form == "ROOT") return ValueKind::Folder;
  if (form == "FILE" || form == "LIST") return ValueKind::File;
  return keywords.empty() ? ValueKind::Free : ValueKind::Keyword;
}

// The help's first clause on one line: a shell shows it beside the option,
// and the first line of the help alone may stop mid-sentence.
std::string Summary(std::string_view help) {
  std::string text(help);
  // Line ends become spaces before the search, so that a semicolon or full stop at the end of a
  // line is also found as the end of a clause.
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::size_t end = text.find("; ");
  // A sentence's end, not the dots of "1.png, ..., 9.png".
  for (std::size_t dot = text.find(". "); dot < end; dot = text.find(". ", dot + 1)) {
    // A dot that follows another dot belongs to an ellipsis and is passed over. The search stops
    // at the first "; ", so "Width in pixels; by default 100. More" gives "Width in pixels".
    if (dot > 0 && text[dot - 1] != '.') {
      end = dot;
      break;
    }
  }
  // Without any clause end, `end` is npos and the whole text stays. A closing full stop with no
  // space after it is not found above, so the trimming that follows removes it.
  text.resize(std::min(end, text.size()));
  while (!text.empty() && std::string_view(";:,. ").find(text.back()) != std::string_view::npos) text.pop_back();
  return text;
}

std::vector<CompletedOption> Options() {
  std::vector<CompletedOption> options;
  for (const auto* group : OptionGroups()) {
    for (const OptionSpec& row : *group) {
      if (row.hidden) continue;
      CompletedOption option{std::string(row.shortName), std::string(row.longName), {}, ValueKind::None, {}};
      if (!row.help.empty()) {
        option.summary = Summary(row.help.front().text);
      }
      // Keywords are collected from all of the option's help rows, but the first row's form alone
      // is passed on to choose the kind. An option that takes a value and has no help stays Free,
      // and one without a value stays None.
      if (row.takesValue) {
        option.kind = ValueKind::Free;
        for (const OptionHelp& help : row.help) {
          for (std::string& word : Keywords(help.form)) option.keywords.push_back(std::move(word));
        }
        if (!row.help.empty()) option.kind = KindOf(row.help.front().form, option.keywords);
      }
      options.push_back(std::move(option));
    }
  }
  return options;
}

std::string Joined(const std::vector<std::string>& words, std::string_view separator) {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text += separator;
    text += word;
  }
  return text;
}

std::vector<std::string> TypeNames() {
  std::vector<std::string> names;
  for (std::string_view name : WritableImageTypeNames()) names.emplace_back(name);
  return names;
}

// Text inside single quotes, which shells end only at a single quote.
std::string SingleQuoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// With "|" this gives "-t|--type", a case pattern in bash that matches either name.
std::string Names(const CompletedOption& option, std::string_view separator) {
  return option.shortName.empty() ? option.longName : option.shortName + std::string(separator) + option.longName;
}

std::string BashScript() {
  // Names of files and folders split at line ends only, so that one with a
  // space stays one answer.
  const std::string kLines = "local IFS=$'\\n'; ";
  const std::vector<CompletedOption> options = Options();
  std::vector<std::string> everyName;
  std::string cases;
  for (const CompletedOption& option : options) {
    if (!option.shortName.empty()) everyName.push_back(option.shortName);
    everyName.push_back(option.longName);
    // An option without a value gets no case, so the word after it is completed as an option or a
    // document.
    if (option.kind == ValueKind::None) continue;
    cases += "    " + Names(option, "|") + ")\n      ";
    switch (option.kind) {
      case ValueKind::ImageType:
        // compgen -W splits its list by IFS, so the word lists must run without kLines: with line
        // ends as the only separator, the names joined by spaces would be one single answer.
        cases += "COMPREPLY=($(compgen -W " + SingleQuoted(Joined(TypeNames(), " ")) + " -- \"$cur\"))";
        break;
      case ValueKind::Keyword:
        cases += "COMPREPLY=($(compgen -W " + SingleQuoted(Joined(option.keywords, " ")) + " -- \"$cur\"))";
        break;
      case ValueKind::Folder: cases += kLines + "COMPREPLY=($(compgen -d -- \"$cur\"))"; break;
      case ValueKind::File: cases += kLines + "COMPREPLY=($(compgen -f -- \"$cur\"))"; break;
      // A free value offers nothing, yet still needs its case: the return below keeps the PDF
      // names from being offered in its place.
      default: cases += "COMPREPLY=()"; break;
    }
    cases += "\n      return ;;\n";
  }
  // Bash splits words at "=" by default, so for "--type=p" the current word is "p" and the
  // previous one "=", and the option is found two words back. The option names are completed
  // before kLines is set, as they too are separated by spaces. The -X pattern starts with "!" and
  // so drops the names that do not end in .pdf, in any case; folders are added by the second
  // compgen.
  return "# bash completion for pictavel-convert, written from its option table\n"
         "_pictavel_convert() {\n"
         "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"\"\n"
         "  (( COMP_CWORD > 0 )) && prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
         "  # --type=png arrives as --type, =, png.\n"
         "  if [[ $cur == = ]]; then\n"
         "    cur=\"\"\n"
         "  elif [[ $prev == = ]] && (( COMP_CWORD > 1 )); then\n"
         "    prev=\"${COMP_WORDS[COMP_CWORD-2]}\"\n"
         "  fi\n"
         "  case \"$prev\" in\n" +
         cases +
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W " + SingleQuoted(Joined(everyName, " ")) + " -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  " + kLines + "COMPREPLY=($(compgen -f -X '!*.[pP][dD][fF]' -- \"$cur\") $(compgen -d -- \"$cur\"))\n"
         "}\n"
         "complete -o filenames -F _pictavel_convert pictavel-convert\n";
}

// Brackets and colons end the parts of an _arguments entry.
std::string ZshDescription(std::string_view text) {
  std::string description;
  for (const char c : text) {
    if (c == '[' || c == ']') {
      description += c == '[' ? '(' : ')';
    } else if (c == ':') {
      description += "\\:";
    } else {
      description += c;
    }
  }
  return description;
}

std::string ZshScript() {
  std::string entries;
  for (const CompletedOption& option : Options()) {
    std::string action;
    switch (option.kind) {
      case ValueKind::None: break;
      case ValueKind::ImageType: action = ":type:(" + Joined(TypeNames(), " ") + ")"; break;
      case ValueKind::Keyword: action = ":value:(" + Joined(option.keywords, " ") + ")"; break;
      case ValueKind::Folder: action = ":folder:_files -/"; break;
      case ValueKind::File: action = ":file:_files"; break;
      // The action is a single space, which tells _arguments that a value is required but that
      // there are no matches to offer.
      case ValueKind::Free: action = ":value: "; break;
    }
    std::string description(1, '[');
    description.append(ZshDescription(option.summary)).append("]").append(action);
    const bool value = option.kind != ValueKind::None;
    if (option.shortName.empty()) {
      entries += "  " + SingleQuoted(option.longName + (value ? "=" : "") + description) + " \\\n";
    } else {
      // Given either way, the option is offered once: (-t --type){-t+,--type=}.
      entries += "  " + SingleQuoted("(" + option.shortName + " " + option.longName + ")") + "{" + option.shortName +
               (value ? "+" : "") + "," + option.longName + (value ? "=" : "") + "}" + SingleQuoted(description) +
               " \\\n";
    }
  }
  return "#compdef pictavel-convert\n"
         "# zsh completion for pictavel-convert, written from its option table\n"
         "_arguments -S \\\n" +
         entries + "  '*:PDF document:_files -g \"*.(pdf|PDF)\"'\n";
}

std::string FishScript() {
  // The first -f turns off file names for the whole command, so the PDF suffix rule and the
  // options below have to ask for the files they want.
  std::string lines =
      "# fish completion for pictavel-convert, written from its option table\n"
      "complete -c pictavel-convert -f\n"
      "complete -c pictavel-convert -a '(__fish_complete_suffix .pdf)'\n";
  for (const CompletedOption& option : Options()) {
    std::string line = "complete -c pictavel-convert";
    // Fish takes names without their dashes: "-t" is cut to "t" and "--type" to "type". A long
    // name must therefore have at least its two dashes, or substr throws.
    if (!option.shortName.empty()) line += " -s " + option.shortName.substr(1);
    line += " -l " + option.longName.substr(2);
    switch (option.kind) {
      case ValueKind::None: break;
      case ValueKind::ImageType: line += " -x -a " + SingleQuoted(Joined(TypeNames(), " ")); break;
      case ValueKind::Keyword: line += " -x -a " + SingleQuoted(Joined(option.keywords, " ")); break;
      case ValueKind::Folder: line += " -x -a '(__fish_complete_directories)'"; break;
      // -F brings back the file names that the opening -f turned off, whereas -x requires a value
      // and offers only what -a lists.
      case ValueKind::File: line += " -r -F"; break;
      case ValueKind::Free: line += " -x"; break;
    }
    if (!option.summary.empty()) line += " -d " + SingleQuoted(option.summary);
    lines += line + "\n";
  }
  return lines;
}

}  // namespace

// Shell names are matched exactly, so "Bash" gives an empty text too.
std::string CompletionScript(std::string_view shell) {
  if (shell == "bash") return BashScript();
  if (shell == "zsh") return ZshScript();
  if (shell == "fish") return FishScript();
  return {};
}

}  // namespace pictavel::cli
