#pragma once
// A platform for tests: real files and processes, but messages are recorded
// instead of shown and save dialogs are answered from a queue.

#include "ui/platform.h"

#include <QStringList>

#include <deque>
#include <functional>

class TestPlatform : public Platform {
public:
    void messageBox(const QString& prompt) override { messages.append(prompt); }

    QString saveDialog(const SaveDialogRequest& request) override
    {
        dialogs.push_back(request);
        if (saveAnswers.empty())
            return {};
        QString answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }

    void processPendingEvents() override
    {
        if (duringEvents) {
            auto hook = std::move(duringEvents);
            duringEvents = nullptr;
            hook();
        }
        Platform::processPendingEvents();
    }

    QStringList messages;
    std::vector<SaveDialogRequest> dialogs;
    std::deque<QString> saveAnswers;
    // Runs once, the next time pending events are processed.
    std::function<void()> duringEvents;
};
