/*
 * Implements MenuHost without a window or dialog, so that menu commands can run in tests. A test
 * sets lab, answer or typed first, runs a command, then reads the counters and the recorded texts.
 */
#pragma once
// A window around the menus for tests: it counts what the commands asked of it and answers
// questions as the test says.
#include <optional>
#include <string>
#include <vector>

#include <QUrl>

#include "ui/commands/menu_spec.h"

namespace k58::test {

class FakeHost : public MenuHost {
public:
    bool lab = false;
    // opened is shared by the open panel, the cube panel and choosePhotos, so it can't tell which
    // of them was asked for.
    int opened = 0, presented = 0, shared = 0, quits = 0;
    std::string folder;
    bool labIsKey() const override { return lab; }
    void presentOpenPanel() override { ++opened; }
    void presentCubePanel() override { ++opened; }
    std::vector<QUrl> choosePhotos(const std::string&, bool) override {
        ++opened;
        return {};
    }
    void presentLab() override { ++presented; }
    void shareCurrent() override { ++shared; }
    void showFolder(const std::string& path) override { folder = path; }
    void quit() override { ++quits; }
    bool answer = true;
    int asked = 0;
    // No value means the question was cancelled; an empty string would still be an answer.
    std::optional<std::string> typed;
    std::string askedText, askedFor;
    std::optional<std::string> askText(const std::string& message, const std::string&, const std::string& text,
                                       const std::string&) override {
        askedFor = message;
        askedText = text;
        return typed;
    }
    bool confirm(const std::string&, const std::string&, const std::string&) override {
        ++asked;
        return answer;
    }
};

}  // namespace k58::test
