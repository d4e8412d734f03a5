#pragma once
// A platform for tests: real files and processes, but messages are recorded
// instead of shown and save dialogs are answered from a queue.

#include "commands/prompt.h"

#include <QCoreApplication>

#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

class TestPrompt : public commands::Prompt {
  public:
    void messageBox(const QString& prompt) override { messages.append(prompt); }

    // No, as a player who just presses Return, unless an answer is queued.
    bool question(const QString& prompt) override
    {
        questions.append(prompt);
        if (answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }

    QString saveDialog(const commands::SaveDialogRequest& request) override
    {
        dialogs.push_back(request);
        if (saveAnswers.empty())
            return {};
        QString answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }

    // Cancelled, unless an answer is queued; a null text queued cancels too.
    std::optional<QString> textLine(const commands::TextRequest& request) override
    {
        textRequests.push_back(request);
        if (textAnswers.empty())
            return std::nullopt;
        const QString answer = textAnswers.front();
        textAnswers.pop_front();
        if (answer.isNull())
            return std::nullopt;
        return answer;
    }

    void processPendingEvents() override
    {
        if (duringEvents) {
            auto hook = std::move(duringEvents);
            duringEvents = nullptr;
            hook();
        }
        QCoreApplication::processEvents();
    }

    QStringList messages;
    QStringList questions;
    std::deque<bool> answers;
    std::vector<commands::SaveDialogRequest> dialogs;
    std::deque<QString> saveAnswers;
    std::vector<commands::TextRequest> textRequests;
    std::deque<QString> textAnswers;
    // Runs once, the next time pending events are processed.
    std::function<void()> duringEvents;
};
