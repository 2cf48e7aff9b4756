/*
 * Stands in for the person at a password prompt: both ways of asking record the question and take
 * the next answer from the front of one script.
 */
#include "scriptedprompt.h"

#include <QTimer>

namespace zelvur::testsupport {

std::optional<cups::PasswordAnswer> ScriptedPrompt::next() {
    return script.isEmpty() ? std::nullopt : script.takeFirst();
}

void ScriptedPrompt::open(const cups::PasswordQuestion &question, Answered answered) {
    asked.append(question);
    waited.append(false);
    m_answered = std::move(answered);
    if (!hold)
        QTimer::singleShot(0, [this] { answerOpen(); });
}

std::optional<cups::PasswordAnswer> ScriptedPrompt::ask(const cups::PasswordQuestion &question) {
    asked.append(question);
    waited.append(true);
    return next();
}

void ScriptedPrompt::answerOpen() {
    // Moved out before it runs, so the callback may open another question and a repeated call
    // answers nothing.
    if (Answered answered = std::exchange(m_answered, {}))
        answered(next());
}

void ScriptedPrompt::close() {
    ++closed;
    if (Answered answered = std::exchange(m_answered, {}))
        answered(std::nullopt);
}

} // namespace zelvur::testsupport
