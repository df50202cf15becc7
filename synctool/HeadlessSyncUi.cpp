/*
 * Answers the program's questions from lines loaded beforehand and prints the dialogue to a
 * stream. LoadAnswers has to run before the first question: it offers each line to
 * HeadlessSetup::Take and queues those refused. Each question then prints its text, draws one line
 * through NextAnswer and prints the decision taken. Notices arrive separately through Recorded,
 * which formats them and passes most on to Tell to be kept and printed.
 */
#include "synctool/HeadlessSyncUi.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace SyncTool {

namespace {

std::string LowerText(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 127 would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

bool HeadlessSetup::Take(const std::string& line)
{
    // Only the first colon separates, so "password:a:b" gives the value "a:b". Blanks in the value
    // are kept; just the family is trimmed.
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string key = line.substr(0, colon);
    const std::string value = line.substr(colon + 1);
    if (key == "user") {
        hasUser = true;
        user = value;
    } else if (key == "password") {
        hasPassword = true;
        password = value;
    } else if (key == "family") {
        static const char* const kNames[] = {"vestrel5", "vestrel6", "garmin", "navman", "tomtom"};
        const std::string v = LowerText(Trimmed(value));
        family = -1;
        // Name and index are equivalent: "Garmin" and "2" both give 2. A later family line
        // replaces an earlier one, even with -1 when it is unknown.
        for (int i = 0; i < 5; ++i)
            if (v == kNames[i] || v == std::to_string(i))
                family = i;
        // The first error is kept, and the line still counts as taken, so it can't slip into the
        // answers.
        if (family < 0 && error.empty())
            error = "unknown device family \"" + value + "\"";
    } else if (key == "category") {
        category_ = value;
        haveCategory_ = true;
    } else if (key == "table") {
        if (!haveCategory_ && error.empty())
            error = "table \"" + value + "\" before any category line";
        tables.emplace_back(category_, value);
    } else {
        return false;
    }
    return true;
}

bool HeadlessSyncUi::LoadAnswers(const std::string& path)
{
    std::vector<std::string> lines;
    if (!ReadAnswerLines(path, lines))
        return false;
    // Setup lines never reach the queue, so they can stand between answers without shifting them.
    // The line is moved only after Take has refused it.
    for (std::string& line : lines)
        if (!setup_.Take(line))
            AddAnswer(std::move(line));
    return true;
}

bool HeadlessSyncUi::NextAnswer(const char* question, std::string& line)
{
    if (!NextLine(line))
        return false;
    const std::string prefix = std::string(question) + ":";
    // Another question's prefix stays on, and the line is used up all the same: "map:X" met by a
    // yes/no question counts as no.
    if (line.compare(0, prefix.size(), prefix) == 0)
        line.erase(0, prefix.size());
    return true;
}

void HeadlessSyncUi::Print(const std::string& text)
{
    std::fputs(text.c_str(), out_);
    std::fputs("\n", out_);
    std::fflush(out_);
}

void HeadlessSyncUi::Tell(const std::string& text)
{
    notices_.push_back(text);
    Print(text + "\n");
}

void HeadlessSyncUi::Recorded(const UiEvent& event)
{
    if (event.kind == "notice" || event.kind == "message") {
        Tell(event.text);
    } else if (event.kind == "link") {
        // extra: caption "\n" link
        const size_t cut = event.extra.find('\n');
        // Without a '\n' the whole extra appears as both caption and link, because npos + 1 wraps
        // to 0.
        Tell(event.text + "\n[" + event.extra.substr(0, cut) + "] " + event.extra.substr(cut + 1));
    } else if (event.kind == "connect") {
        Tell(std::string(SyncUiTexts::ConnectCaption) + "\n" + SyncUiTexts::ConnectText1 + SyncUiTexts::ConnectText2);
    } else if (event.kind == "help") {
        // Help goes straight to Print, so it is missing from Notices().
        Print(std::string(SyncUiTexts::HelpTitle) + ": " + event.text + "\n");
    }
}

bool HeadlessSyncUi::AskYesNo(bool uninstall, const std::string& text)
{
    Print(QuestionText(uninstall, text));
    std::string line;
    bool yes = false;
    if (NextAnswer("yesno", line)) {
        const std::string a = LowerText(Trimmed(line));
        yes = a == "ja" || a == "j" || a == "yes" || a == "y";
    }
    if (yes)
        ++yes_;
    Print(yes ? "-> Ja\n" : "-> Nein\n");
    return yes;
}

DeviceNotFound HeadlessSyncUi::AskDeviceNotFound()
{
    Print(SyncUiTexts::DeviceNotFoundText);
    std::string line;
    DeviceNotFound answer = DeviceNotFound::Cancel;
    if (NextAnswer("device", line)) {
        const std::string a = LowerText(Trimmed(line));
        if (a == "durchsuchen" || a == "browse" || a == "1")
            answer = DeviceNotFound::Browse;
        else if (a == "wiederholen" || a == "retry" || a == "3")
            answer = DeviceNotFound::Retry;
    }
    Print(answer == DeviceNotFound::Browse  ? "-> Durchsuchen...\n"
          : answer == DeviceNotFound::Retry ? "-> Wiederholen\n"
                                            : "-> Abbrechen\n");
    return answer;
}

std::string HeadlessSyncUi::ChooseMap(const std::vector<std::string>& names)
{
    std::string list = SyncUiTexts::ChooseMapNotice;
    for (const std::string& name : names)
        list += "\n  " + name;
    Print(list);
    std::string line;
    std::string chosen;
    // The comparison is exact, with no trimming or case folding: a trailing blank cancels the
    // choice.
    if (NextAnswer("map", line) && std::find(names.begin(), names.end(), line) != names.end())
        chosen = line;
    Print(chosen.empty() ? "-> Abbrechen\n" : "-> " + chosen + "\n");
    return chosen;
}

std::string HeadlessSyncUi::BrowseForFolder(const std::string& prompt)
{
    Print(prompt);
    std::string line;
    if (!NextAnswer("folder", line) || line.empty()) {
        Print("-> Abbrechen\n");
        return "error";
    }
    // The slash is added only after the empty check, so an empty answer can't turn into the root
    // folder.
    if (line.back() != '/')
        line += '/';
    Print("-> " + line + "\n");
    return line;
}

} // namespace SyncTool
