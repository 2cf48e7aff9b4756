#pragma once

#include "credentials.h"

#include <QList>

#include <optional>

namespace zelvur::testsupport {

// A person at the password prompt, played by the test: each question is recorded and
// answered with the next answer of the script (none left: "Avbryt"). A question opened
// (not waited for) is answered from the event loop, as a click would be, unless `hold`
// keeps it open until answerOpen().
class ScriptedPrompt final : public cups::PasswordPrompt {
public:
    QList<std::optional<cups::PasswordAnswer>> script;
    QList<cups::PasswordQuestion> asked;
    QList<bool> waited; // per question: asked (the window's thread waited) or opened
    bool hold = false;
    int closed = 0;

    void open(const cups::PasswordQuestion &question, Answered answered) override;
    std::optional<cups::PasswordAnswer> ask(const cups::PasswordQuestion &question) override;
    void close() override;

    bool isOpen() const { return bool(m_answered); }
    // Answers the question held open.
    void answerOpen();

private:
    std::optional<cups::PasswordAnswer> next();
    Answered m_answered;
};

} // namespace zelvur::testsupport
