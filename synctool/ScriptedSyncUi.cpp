/*
 * Plays the user's part from a queue of strings. A question is put into the event log by Record
 * before the answer under next_ is looked at, so the log holds it even when nothing could answer
 * it. TakeAnswer and NextLine share that one cursor and move it forward without erasing anything,
 * so answers appended later simply queue up behind. The progress and wait calls also keep the
 * window's current state beside the log.
 */
#include "synctool/ScriptedSyncUi.h"

#include "synctool/FolderBrowser.h"

#include <fstream>

namespace SyncTool {

ScriptedSyncUi::ScriptedSyncUi(std::vector<std::string> answers) : answers_(std::move(answers)) {}

void ScriptedSyncUi::AddAnswer(std::string answer)
{
    answers_.push_back(std::move(answer));
}

bool ReadAnswerLines(const std::string& path, std::vector<std::string>& lines)
{
    // Binary mode leaves the line ends as they stand in the file on any platform, so the CR is
    // taken off by hand below.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        // Without this "yesno:yes\r" would give the value "yes\r", which fails the exact
        // comparison with "yes".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    // Reaching the end of the file sets eof and fail but not bad, so only a real read error gives
    // false; lines then keeps what was read before it.
    return !in.bad();
}

bool ScriptedSyncUi::LoadScript(const std::string& path)
{
    // Collected apart first, so that a read that breaks off halfway adds nothing to the queue.
    std::vector<std::string> lines;
    if (!ReadAnswerLines(path, lines))
        return false;
    for (std::string& line : lines)
        if (!line.empty() && line[0] != '#')
            answers_.push_back(std::move(line));
    return true;
}

std::vector<std::string> ScriptedSyncUi::Texts(const std::string& kind) const
{
    std::vector<std::string> texts;
    for (const UiEvent& e : events_)
        if (e.kind == kind)
            texts.push_back(e.text);
    return texts;
}

std::vector<std::string> ScriptedSyncUi::NoticeTexts() const
{
    std::vector<std::string> texts;
    for (const UiEvent& e : events_)
        if (e.kind == "notice" || e.kind == "message" || e.kind == "link")
            texts.push_back(e.text);
    return texts;
}

bool ScriptedSyncUi::TakeAnswer(const std::string& question, std::string& value)
{
    if (next_ >= answers_.size()) {
        problems_.push_back("no answer left for " + question);
        return false;
    }
    const std::string& answer = answers_[next_];
    // The colon belongs to the comparison: for the question "map" the answer "map:North" gives
    // "North", while "mapping:North" does not match.
    const std::string prefix = question + ":";
    if (answer.compare(0, prefix.size(), prefix) != 0) {
        problems_.push_back("answer \"" + answer + "\" given to " + question);
        // next_ stays put, so the same answer is tried on the next question; one misplaced line
        // holds up the later ones until a question of its kind comes.
        return false;
    }
    value = answer.substr(prefix.size());
    ++next_;
    return true;
}

bool ScriptedSyncUi::NextLine(std::string& line)
{
    if (next_ >= answers_.size())
        return false;
    line = answers_[next_++];
    return true;
}

void ScriptedSyncUi::Record(std::string kind, std::string text, std::string extra)
{
    events_.push_back(UiEvent{std::move(kind), std::move(text), std::move(extra)});
    // The reference points into events_, so an override that records again or clears the events
    // must not use it afterwards.
    Recorded(events_.back());
}

void ScriptedSyncUi::ShowNotice(const std::string& text)
{
    Record("notice", text);
}
void ScriptedSyncUi::ShowMessageBox(const std::string& text)
{
    Record("message", text);
}

void ScriptedSyncUi::ShowLinkNotice(const std::string& text, const std::string& buttonCaption, const std::string& link)
{
    Record("link", text, buttonCaption + "\n" + link);
}

void ScriptedSyncUi::ShowConnectNotice()
{
    Record("connect", "");
}

bool ScriptedSyncUi::AskYesNo(bool uninstall, const std::string& text)
{
    Record("question", QuestionText(uninstall, text));
    std::string value;
    if (!TakeAnswer("yesno", value))
        return false;
    if (value == "yes")
        return true;
    // An unknown word counts as no, but it has been consumed by now, unlike an answer that names
    // another question.
    if (value != "no")
        problems_.push_back("yesno answer \"" + value + "\" is neither yes nor no");
    return false;
}

DeviceNotFound ScriptedSyncUi::AskDeviceNotFound()
{
    Record("device", SyncUiTexts::DeviceNotFoundText);
    std::string value;
    if (!TakeAnswer("device", value))
        return DeviceNotFound::Cancel;
    if (value == "browse" || value == "1")
        return DeviceNotFound::Browse;
    if (value == "retry" || value == "3")
        return DeviceNotFound::Retry;
    if (value != "cancel" && value != "2")
        problems_.push_back("device answer \"" + value + "\" is not browse, cancel or retry");
    return DeviceNotFound::Cancel;
}

std::string ScriptedSyncUi::ChooseMap(const std::vector<std::string>& names)
{
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i)
        joined += (i ? "\n" : "") + names[i];
    Record("map", joined);
    std::string value;
    if (!TakeAnswer("map", value) || value.empty())
        return "";
    for (const std::string& name : names)
        if (name == value)
            return value;
    problems_.push_back("map answer \"" + value + "\" is not among the offered names");
    return "";
}

std::string ScriptedSyncUi::BrowseForFolder(const std::string& prompt)
{
    Record("folder", prompt);
    std::string value;
    if (!TakeAnswer("folder", value) || value == "error")
        return "error";
    return FolderChoiceResult(value);
}

void ScriptedSyncUi::ShowHelp(const std::string& url)
{
    Record("help", url);
}

void ScriptedSyncUi::ProgressOpen(int range)
{
    Record("progress-open", std::to_string(range));
    // Replaces the whole state, so no position or text of an earlier progress window shows
    // through.
    progress_ = ProgressView{true, range, 0, SyncUiTexts::ProgressDefaultText};
}

void ScriptedSyncUi::ProgressSetPos(int pos)
{
    Record("progress-pos", std::to_string(pos));
    progress_.pos = pos;
}

void ScriptedSyncUi::ProgressSetText(const std::string& text)
{
    Record("progress-text", text);
    progress_.text = text;
}

void ScriptedSyncUi::ProgressClose()
{
    Record("progress-close", "");
    // Range, position and text stay readable after the window has closed.
    progress_.open = false;
}

void ScriptedSyncUi::WaitOpen(const std::string& text)
{
    Record("wait-open", text);
    waitOpen_ = true;
    waitText_ = text;
}

void ScriptedSyncUi::WaitClose()
{
    Record("wait-close", "");
    waitOpen_ = false;
}

void ScriptedSyncUi::PumpEvents()
{
    ++pumpCount_;
    if (OnPump)
        OnPump();
}

} // namespace SyncTool
